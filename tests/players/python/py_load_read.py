# What py_read.py tries in a call, tried by the module's body.
import hostile
from py_read import attempt

get_action = hostile.at_load(attempt)
