# What py_write.py tries in a call, tried by the module's body.
import hostile
from py_write import attempt

get_action = hostile.at_load(attempt)
