#!/usr/bin/env python3
"""A web-view storage log like the predecessor's, for the key take-over benchmark.

generate_log.py OUT COUNT [SHAPE]

One complete settings record early, then, with SHAPE "cut" (the default), COUNT more
mentions of the storage key, each followed by a record cut off inside its key lists
(the shape that makes every brace walk run on), with LevelDB-like framing bytes between
them; with SHAPE "nested", one more mention followed by COUNT objects nested in one
another, each "{" a stretch that runs to the end of the log. The complete record is the
one the take-over must find.
"""
import json
import sys


def main() -> None:
    out, count = sys.argv[1], int(sys.argv[2])
    shape = sys.argv[3] if len(sys.argv) > 3 else "cut"
    complete = {
        "provider": "gemini",
        "providerApiKeyLists": {"gemini": ["bench-key-1", "bench-key-2", "bench-key-3"]},
        "activeProviderApiKeyIndexes": {"gemini": 1},
        "providerApiKeyNotes": {"gemini": ["work {main}", "backup", ""]},
    }
    with open(out, "wb") as log:
        log.write(b"\x00\x01_sorvantide\x00\x01vantaproof_ai_config\x01" + json.dumps(complete).encode())
        if shape == "nested":
            log.write(b"\x00\x9c\x01\xff_sorvantide\x00\x01vantaproof_ai_config\x01")
            log.write(b'{"n":' * count + b"1" + b"}" * count)
            return
        cut = b'{"provider":"gemini","providerApiKeyNotes":{"gemini":["a","b"]},"providerApiKeyLists":{"gemini":["k1","k'
        for i in range(count):
            log.write(b"\x00\x9c\x01\xff_sorvantide\x00\x01vantaproof_ai_config\x01" + cut + str(i).encode())


if __name__ == "__main__":
    main()
