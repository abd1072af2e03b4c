"""The sample BBS as built: its chat texts are colour codes the chat can put
before each typed character, and its chat display files are where the kit
looks for them."""

import re

import lxharness

COLOUR_CODE = re.compile(r"@X[0-9A-F]{2}")


def test_chat_texts_begin_with_a_colour_code_alone(sample_bbs):
    strings = sample_bbs.dump("strings", "C:\\BBS\\STRS1.1")
    for number in ("10", "11"):
        first_word = strings[number].split(" ")[0]
        assert COLOUR_CODE.fullmatch(first_word), (number, strings[number])


def test_chat_display_files_are_in_the_languages_text_directory(sample_bbs):
    config = sample_bbs.dump("node_config", "C:\\BBS\\CONFIG.1")
    text_directory = config["language_directory.1"]
    for name in ("CHATSTAR", "CHATSTA1", "CHATEND"):
        shown = sample_bbs.read_lines(f"{text_directory}\\{name}.PCB")
        assert shown and COLOUR_CODE.match(shown[0]), name
