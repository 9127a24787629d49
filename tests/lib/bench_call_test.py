#!/usr/bin/env python3
"""`scripts/bench call` against the real command table: each row runs the script as a
user would, with HOME and the XDG folders pointed at a temporary folder, and checks the
exit status and the JSON lines it prints. Every failing row is reported."""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = pathlib.Path(os.environ.get("SORVANTIDE_TEST_FIXTURES", ROOT / "tests" / "fixtures"))


def run(home, *args):
    env = dict(os.environ)
    env.update({
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / "data"),
        "XDG_CONFIG_HOME": str(home / "config"),
        "XDG_CACHE_HOME": str(home / "cache"),
        "XDG_RUNTIME_DIR": str(home / "run"),
    })
    done = subprocess.run([str(ROOT / "scripts" / "bench"), "call", *args], cwd=ROOT, env=env,
                          capture_output=True, text=True, timeout=120)
    lines = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    return done.returncode, lines, done.stderr


def main():
    failures = []
    with tempfile.TemporaryDirectory(prefix="bench-call-") as folder:
        home = pathlib.Path(folder)
        for sub in ("data", "config", "cache", "run"):
            (home / sub).mkdir(mode=0o700)
        review = FIXTURES / "document" / "review.sdlxliff"
        review_text = review.read_text(encoding="utf-8")

        def opened_document(last):
            # A text reply (the parsed document) arrives as one JSON string.
            document = json.loads(last["ok"])["document"]
            return document["fileName"] == "review.sdlxliff" and len(document["segments"]["rawSources"]) > 0

        rows = [
            ("a text reply is printed as a JSON string",
             ["read_check_file", json.dumps({"filePath": str(review)})], 0,
             lambda last: last == {"ok": review_text}),
            ("a command's plain failure",
             ["read_check_file", json.dumps({"filePath": "relative.sdlxliff"})], 1,
             lambda last: last == {"error": "Translation file path must be absolute"}),
            ("the dispatcher's argument check",
             ["read_check_file", "{}"], 1,
             lambda last: last == {"error": "invalid args `filePath` for command `read_check_file`: "
                                            "command read_check_file missing required key filePath"}),
            ("an unknown name",
             ["no_such_command"], 1,
             lambda last: last == {"error": "Command no_such_command not found"}),
            ("a window that is not granted the command",
             ["reveal_main_window", "--window", "splashscreen"], 1,
             lambda last: last == {"error": "Command reveal_main_window not allowed by ACL"}),
            ("window work runs on the headless main thread",
             ["create_main_window", "--window", "splashscreen"], 0,
             lambda last: last == {"ok": None}),
            ("an asynchronous command with a large text reply",
             ["open_translation_file", json.dumps({"filePath": str(review), "requestId": "r1"})], 0,
             opened_document),
            ("a coded failure keeps its record",
             ["run_local_qa", json.dumps({"requestId": "r", "options": {}, "uiLang": "en", "documentVersion": 1,
                                          "context": {}})], 1,
             lambda last: last == {"error": {"code": "no_document", "message": "No document is open",
                                             "status": None, "retryable": False}}),
        ]
        for what, args, status, check in rows:
            code, lines, stderr = run(home, *args)
            problems = []
            if code != status:
                problems.append(f"exit status {code}, expected {status}")
            if not lines:
                problems.append("printed nothing")
            else:
                try:
                    if not check(lines[-1]):
                        problems.append(f"last line {json.dumps(lines[-1])[:400]}")
                except Exception as error:  # a malformed reply fails the row, not the run
                    problems.append(f"last line {json.dumps(lines[-1])[:400]}: {error!r}")
            if problems:
                failures.append(f"{what}: {'; '.join(problems)}\n  stderr: {stderr.strip()[:400]}")

        code, lines, _ = run(home, "read_check_file", "[1, 2]")
        if code != 2 or lines:
            failures.append(f"arguments that are not a JSON object: exit {code}, lines {lines}")

    for failure in failures:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
