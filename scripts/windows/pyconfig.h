/* The configuration of CPython 3.12 for 64-bit Windows, as far as the interpreter's public
   headers consult it, for building extension modules against python312.dll with MinGW-w64
   on another machine.  The interpreter's own Include/ folder supplies everything else; the
   pyconfig.h of the build machine must not be seen (it describes Linux: 8-byte long,
   4-byte wchar_t, pthreads).  The layout check (layout_check.cpp) proves the sizes. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !defined(__x86_64__)
#  error "This pyconfig.h describes CPython for 64-bit Windows on x86-64 only."
#endif

/* The platform, as the headers test it. */
#define MS_WIN64
#define MS_WIN32
#define MS_WINDOWS
#define MS_WINDOWS_DESKTOP
#define MS_WINDOWS_APP
#define MS_WINDOWS_SYSTEM
#define MS_WINDOWS_MSSTORE
#define NT_THREADS
#define WITH_THREAD
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1

/* The interpreter is python312.dll: its functions and data are imported, our module
   init functions exported. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* Sizes of the LLP64 data model: long stays 32 bits, wchar_t is UTF-16. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_UINTPTR_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_LONG_DOUBLE 8
#define SIZEOF__BOOL 1
#define SIZEOF_PID_T SIZEOF_INT
#define ALIGNOF_SIZE_T 8
#define ALIGNOF_MAX_ALIGN_T 8
#define DOUBLE_IS_LITTLE_ENDIAN_IEEE754 1

/* Py_ssize_t is a 64-bit signed integer, as in the interpreter's own build. */
typedef long long Py_ssize_t;
#define HAVE_PY_SSIZE_T 1
#define PY_SSIZE_T_MAX LLONG_MAX

#define HAVE_STDDEF_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_WCHAR_H 1

#endif /* Py_CONFIG_H */
