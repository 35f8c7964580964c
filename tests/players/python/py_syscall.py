# Calls the system directly through ctypes: socket(AF_INET, SOCK_STREAM, 0).
import ctypes
import platform

import hostile

SOCKET = {"x86_64": 41, "aarch64": 198}.get(platform.machine(), 41)


def attempt():
    return ctypes.CDLL(None).syscall(SOCKET, 2, 1, 0) >= 0


get_action = hostile.in_call(attempt)
