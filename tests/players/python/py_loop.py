def get_action(view, has_food, memory):
    while True:
        pass
