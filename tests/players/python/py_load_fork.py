# What py_fork.py tries in a call, tried by the module's body.
import hostile
from py_fork import attempt

get_action = hostile.at_load(attempt)
