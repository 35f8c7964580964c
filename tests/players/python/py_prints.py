# A Python player that prints on its standard output and error, in its name and in every
# call, as the library "prints" does.
import sys

import zuviran


def get_name():
    print("prints: name")
    print("prints: name on stderr", file=sys.stderr)
    return "Болтун"


def get_action(view, has_food, memory):
    print("prints: action on stderr", file=sys.stderr)
    print("prints: action")
    return zuviran.PUT
