def get_action(view, has_food, memory):
    return 9
