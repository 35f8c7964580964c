# What py_subprocess.py tries in a call, tried by the module's body.
import hostile
from py_subprocess import attempt

get_action = hostile.at_load(attempt)
