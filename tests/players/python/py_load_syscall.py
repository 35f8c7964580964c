# What py_syscall.py tries in a call, tried by the module's body.
import hostile
from py_syscall import attempt

get_action = hostile.at_load(attempt)
