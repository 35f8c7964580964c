# Prints far more than its output file may hold.
import sys

LINE = "chatty " * 1000


def get_action(view, has_food, memory):
    for _ in range(10):
        print(LINE)
        print(LINE, file=sys.stderr, flush=True)
    return 9
