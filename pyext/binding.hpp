// Argument binding for our operations: every parameter required, each by position or by
// keyword, with the host-visible TypeError texts of the interpreter's classic binder.
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <source_location>
#include <span>

#include "error.hpp"
#include "ref.hpp"

namespace pyext {

// Binds a call's positional tuple and keyword dict (NULL when none) to the parameters, a new
// reference per parameter in `out`: Python code that runs later in the call (a spin source,
// a host call) may empty the caller's dict, and the values must outlive it.  Keywords are
// matched by their characters, so no key's own `__eq__` or `__hash__` runs.  False with
// TypeError set when the call does not fit, with SystemError when `args` is not a tuple or
// `kwargs` not a dict (a C caller's mistake, refused as the interpreter's binder refuses it).
bool bind_arguments(const char* function_name, std::span<const char* const> parameters, PyObject* args,
                    PyObject* kwargs, std::span<Ref> out);

// The parameter list of one function; the size of its argument array comes from the list.
template <std::size_t N>
class Signature {
public:
    using Arguments = std::array<Ref, N>;

    constexpr Signature(const char* function_name, const std::array<const char*, N>& parameters) noexcept
        : name_(function_name), parameters_(parameters) {}

    [[nodiscard]] constexpr const char* name() const noexcept { return name_; }
    [[nodiscard]] static constexpr std::size_t size() noexcept { return N; }

    // Whether this list begins with all of `other`'s parameters, in its order: a call that
    // hands its first arguments on to `other` as they are.
    template <std::size_t M>
    [[nodiscard]] consteval bool starts_with(const Signature<M>& other) const {
        if (M > N) {
            return false;
        }
        for (std::size_t i = 0; i < M; ++i) {
            if (!same(parameters_[i], other.parameter(i))) {
                return false;
            }
        }
        return true;
    }
    [[nodiscard]] constexpr const char* parameter(std::size_t i) const { return parameters_[i]; }

    // Binds a call, or unwinds with the TypeError set when it does not fit: a binding
    // failure reaches the entry point's one guard (pyext/guard.hpp) as any other does, its
    // traceback entry at `defined_at`, the line where the function is defined.
    void bind(PyObject* args, PyObject* kwargs, Arguments& out, std::source_location defined_at) const {
        if (!bind_arguments(name_, parameters_, args, kwargs, out)) {
            fail(defined_at);
        }
    }

    // Position of a parameter by name, for reading the bound arguments; a name that is not
    // a parameter does not compile where it is used in a constant expression.
    [[nodiscard]] consteval std::size_t position(const char* parameter) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (same(parameters_[i], parameter)) {
                return i;
            }
        }
        throw "not a parameter";
    }

private:
    static constexpr bool same(const char* a, const char* b) {
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    const char* name_;
    std::array<const char*, N> parameters_;
};

// The bound values as the borrowed array the bodies read; the Refs keep them alive.
template <std::size_t N>
std::array<PyObject*, N> borrowed(const std::array<Ref, N>& bound) noexcept {
    std::array<PyObject*, N> view{};
    for (std::size_t i = 0; i < N; ++i) {
        view[i] = bound[i].get();
    }
    return view;
}

}  // namespace pyext
