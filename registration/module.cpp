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
#include "pyext/module_once.hpp"

namespace registration {
namespace {

using pyext::checked;
using pyext::Ref;

static_assert(PY_MAJOR_VERSION == 3 && PY_MINOR_VERSION == 12, "the host runs CPython 3.12");

constinit pyext::ModuleOnce once("Add_strategy_Brimlow", "init Add_strategy_Brimlow");

// import module
Ref import_module(PyObject* module, const char* name) {
    Ref imported = checked(PyImport_ImportModuleLevel(name, PyModule_GetDict(module), nullptr, nullptr, 0));
    pyext::checked_status(PyModule_AddObjectRef(module, name, imported.get()));
    return imported;
}

void bind(PyObject* module, const char* name, const Ref& value) {
    pyext::checked_status(PyModule_AddObjectRef(module, name, value.get()));
}

void warn_on_other_interpreter_version() {
    const int major = static_cast<int>((Py_Version >> 24) & 0xFF);
    const int minor = static_cast<int>((Py_Version >> 16) & 0xFF);
    if (major != PY_MAJOR_VERSION || minor != PY_MINOR_VERSION) {
        pyext::checked_status(PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                                               "compile time Python version %d.%d of module '%.100s' %s runtime "
                                               "version %d.%d",
                                               PY_MAJOR_VERSION, PY_MINOR_VERSION, once.name(), "does not match",
                                               major, minor));
    }
}

// A global of the module's top level, with the interpreter's NameError when it is missing.
Ref global(PyObject* module, const char* name) {
    Ref key = checked(PyUnicode_FromString(name));
    PyObject* value = PyDict_GetItemWithError(PyModule_GetDict(module), key.get());
    if (value == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        }
        pyext::fail();
    }
    return Ref::borrow(value);
}

// A bundled host unpacks its files into sys._MEIPASS; otherwise the page sits beside us.
// Our own folder is worked out either way, so a module without __file__ always fails.
Ref base_folder(PyObject* module, PyObject* os, PyObject* sys) {
    Ref file = global(module, "__file__");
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

void execute(PyObject* module) {
    warn_on_other_interpreter_version();
    Ref os = import_module(module, "os");
    Ref sys = import_module(module, "sys");
    Ref function = publish_function(module);
    Ref option = checked(PyUnicode_FromString(option_text));
    bind(module, "code1", option);
    Ref base_path = base_folder(module, os.get(), sys.get());
    bind(module, "base_path", base_path);
    Ref path = checked(PyObject_GetAttrString(os.get(), "path"));
    Ref page = checked(PyObject_CallMethod(path.get(), "join", "Os", base_path.get(), page_name));
    bind(module, "file_path_html", page);
    Ref target = checked(PyUnicode_FromString(sibling_line));
    PyObject* arguments[] = {page.get(), option.get(), target.get()};
    checked(PyObject_Vectorcall(function.get(), arguments, 3, nullptr));
}

PyObject* create_module(PyObject* spec, PyModuleDef*) {
    return once.create(spec);
}

int execute_module(PyObject* module) {
    return once.execute(module, execute);
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_create, reinterpret_cast<void*>(create_module)},
    {Py_mod_exec, reinterpret_cast<void*>(execute_module)},
    // Declared so that every interpreter reaches our creation step, which refuses any
    // interpreter but the first with the module's own message.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "Add_strategy_Brimlow",
    .m_doc = nullptr,
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace
}  // namespace registration

PyMODINIT_FUNC PyInit_Add_strategy_Brimlow(void) {
    return PyModuleDef_Init(&registration::module_definition);
}
