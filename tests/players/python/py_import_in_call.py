# Imports a module in a call, where no file can be opened.
def get_action(view, has_food, memory):
    import wave
    return wave.WAVE_FORMAT_PCM
