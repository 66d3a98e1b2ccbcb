"""The stand-in host: the host application's modules, simulated, and a command line.

`install_host_modules()` makes them importable under the host's own names, `Kestrano`
(the casino table), `Vostrel` (the balance-curve window) and `Odalis` (the spin source),
without putting files of those names on the import path.
"""

import sys

HOST_MODULE_NAMES = ("Kestrano", "Vostrel", "Odalis")


def install_host_modules():
    """Register the stand-in modules under the host's names; a module already
    registered under one of those names (a real host's, or a test's) is kept."""
    from .host import kestrano, odalis, vostrel

    for name, module in zip(HOST_MODULE_NAMES, (kestrano, vostrel, odalis), strict=True):
        sys.modules.setdefault(name, module)
    return tuple(sys.modules[name] for name in HOST_MODULE_NAMES)
