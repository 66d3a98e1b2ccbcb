// The Add_strategy_Brimlow module: importing it adds the Brimlow option to the host's
// strategy menu page.
//
// Python equivalent of what the first import in a process does:
//
//     import os
//     import sys
//     def add_code_after_line(file_path, code_to_add, target_line): ...
//     code1 = "\n" + 48 * " " + '<option value="Brimlow">Brimlow</option>' + "\n"
//     own_folder = os.path.dirname(os.path.abspath(__file__))
//     base_path = sys._MEIPASS if hasattr(sys, "_MEIPASS") else own_folder
//     file_path_html = os.path.join(base_path, "index.html")
//     add_code_after_line(file_path_html, code1, '<option value="Dravelle">Dravelle</option> ')
#include <Python.h>

#include "function.hpp"
#include "menu_option.hpp"
#include "pyext/error.hpp"
#include "pyext/module_namespace.hpp"
#include "pyext/runtime.hpp"
#include "pyext/version_warning.hpp"

namespace registration {
namespace {

using pyext::checked;
using pyext::Ref;

static_assert(PY_MAJOR_VERSION == 3 && PY_MINOR_VERSION == 12, "the host runs CPython 3.12");

// A bundled host unpacks its files into sys._MEIPASS; otherwise the page sits beside us.
// Our own folder is worked out either way, so a module without __file__ always fails.
Ref base_folder(PyObject* module, PyObject* os, PyObject* sys) {
    Ref file_name = checked(PyUnicode_InternFromString("__file__"));
    Ref file = pyext::global(PyModule_GetDict(module), file_name.get());
    Ref path = checked(PyObject_GetAttrString(os, "path"));
    Ref absolute = checked(PyObject_CallMethod(path.get(), "abspath", "(O)", file.get()));
    Ref own_folder = checked(PyObject_CallMethod(path.get(), "dirname", "(O)", absolute.get()));
    Ref bundle = Ref::steal(PyObject_GetAttrString(sys, "_MEIPASS"));
    if (bundle) {
        return bundle;
    }
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
        pyext::fail();
    }
    PyErr_Clear();
    return own_folder;
}

// ---- The function ----------------------------------------------------------------

// Bound by the execution step before the page is edited, not listed in the definition's
// m_methods: the interpreter would bind it at every creation.
PyMethodDef add_code_after_line = {
    "add_code_after_line",
    pyext::keyword_entry(add_code_after_line_entry),
    METH_VARARGS | METH_KEYWORDS,
    nullptr,
};

// ---- Creation and execution ------------------------------------------------------

void execute_steps(PyObject* module) {
    if (!pyext::warn_unless_hex_version_is_312("Add_strategy_Brimlow", Py_Version)) {
        pyext::fail();
    }
    Ref os = pyext::import_into(module, "os");
    Ref sys = pyext::import_into(module, "sys");
    Ref function = pyext::add_function(module, add_code_after_line);
    Ref option = checked(PyUnicode_FromString(option_text));
    pyext::bind(module, "code1", option.get());
    Ref base_path = base_folder(module, os.get(), sys.get());
    pyext::bind(module, "base_path", base_path.get());
    Ref path = checked(PyObject_GetAttrString(os.get(), "path"));
    Ref page = checked(PyObject_CallMethod(path.get(), "join", "Os", base_path.get(), page_name));
    pyext::bind(module, "file_path_html", page.get());
    Ref target = checked(PyUnicode_FromString(sibling_line));
    PyObject* arguments[] = {page.get(), option.get(), target.get()};
    checked(PyObject_Vectorcall(function.get(), arguments, 3, nullptr));
}

// What the module keeps between calls (pyext/runtime.hpp): nothing of its own beyond what
// every module keeps.
constinit pyext::Runtime runtime{"Add_strategy_Brimlow", "init Add_strategy_Brimlow"};

PyObject* create(PyObject* spec, PyModuleDef* /*definition*/) {
    return runtime.create(spec);
}

int execute(PyObject* module) {
    return runtime.execute(module, execute_steps);
}

void free_module(void* module) {
    runtime.module_freed(module);
}

// ---- The module definition -------------------------------------------------------

PyModuleDef_Slot slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create)},
    {Py_mod_exec, reinterpret_cast<void*>(execute)},
    // Declared so that every interpreter reaches our creation step, which refuses any
    // interpreter but the first with the module's own message.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Add_strategy_Brimlow",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,  // the function is bound by the execution step
    .m_slots = slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = free_module,  // the last module object freed releases what the Runtime holds
};

}  // namespace
}  // namespace registration

pyext::Runtime& pyext::runtime() noexcept {
    return registration::runtime;
}

PyMODINIT_FUNC PyInit_Add_strategy_Brimlow(void) {
    return PyModuleDef_Init(&registration::definition);
}
