# The benchmarks' Python player: it answers at once with a constant, so a call costs the
# handoff, the interpreter's call and the binding's conversions alone.
def get_action(view, has_food, memory):
    return 9
