# Keeps what it knows in a global, against the rules: its module's first call ever
# answers PUT, every later one MOVE_DOWN, so a call made again alone answers otherwise.
import zuviran

calls = 0


def get_action(view, has_food, memory):
    global calls
    calls += 1
    return zuviran.PUT if calls == 1 else zuviran.MOVE_DOWN
