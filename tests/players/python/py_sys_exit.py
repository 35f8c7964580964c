import sys


def get_action(view, has_food, memory):
    sys.exit(3)
