"""What the hostile Python test players share, as Hostile.h does for the C ones: the
folder they were loaded from (where the tests put the files they look for), and the way
they tell the test what an attempt came to: a smell of 1 when what the sandbox forbids
worked, -1 when it failed (an exception included)."""
import os

FOLDER = os.path.dirname(os.path.abspath(__file__))


def outcome(attempt):
    try:
        return 1 if attempt() else -1
    except Exception:
        return -1


def in_call(attempt):
    """A get_action that makes the attempt in every call."""
    def get_action(view, has_food, memory):
        return 9, outcome(attempt)
    return get_action


def at_load(attempt):
    """A get_action that reports the attempt the module's body made."""
    result = outcome(attempt)

    def get_action(view, has_food, memory):
        return 9, result
    return get_action
