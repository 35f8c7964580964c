# What py_connect.py tries in a call, tried by the module's body.
import hostile
from py_connect import attempt

get_action = hostile.at_load(attempt)
