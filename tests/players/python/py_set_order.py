# Steers by the order in which a set of strings iterates, which the string hash decides.
import zuviran

MOVES = {"up": zuviran.MOVE_UP, "left": zuviran.MOVE_LEFT, "down": zuviran.MOVE_DOWN,
         "right": zuviran.MOVE_RIGHT}


def get_action(view, has_food, memory):
    memory[0] = (memory[0] + 1) % 4
    names = list({"up", "left", "down", "right"})
    return MOVES[names[memory[0]]]
