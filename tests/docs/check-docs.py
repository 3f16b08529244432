#!/usr/bin/python3
"""Checks the README and the guides in doc/: every link points at a file that exists and, into
Markdown, at a heading that exists; every example marked <!-- test --> (the fenced sh block after
the marker) runs as it is written, in a copy of the repository whose build/ is BUILD_DIR; and
every option that a program's --help names is in its manual page.

    check-docs.py SOURCE_DIR [BUILD_DIR]      (without BUILD_DIR: the links only)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MARKER = "<!-- test -->"
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def prose_lines(text, keep_code_spans=False):
    """The lines outside code blocks (fenced or indented), their inline code spans removed."""
    fenced = False
    for number, line in enumerate(text.split("\n"), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    "):
            continue
        yield number, line if keep_code_spans else re.sub(r"`[^`]*`", "", line)


def anchors(path):
    found, seen = set(), {}
    with open(path, encoding="utf-8") as f:
        for _, line in prose_lines(f.read(), keep_code_spans=True):
            m = re.match(r"^#{1,6} (.*)", line)
            if m:
                base = slug(m.group(1))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
    return found


def check_links(path):
    """The broken links of one Markdown file, as messages."""
    problems = []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, line in prose_lines(text):
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(where):
                problems.append(f"{path}:{number}: {target}: no file {where}")
            elif anchor and where.endswith(".md") and anchor not in anchors(where):
                problems.append(f"{path}:{number}: {target}: no heading #{anchor} in {where}")
    return problems


def examples(path):
    """The marked examples of one Markdown file: (line, script)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    for i, line in enumerate(lines):
        if line.strip() != MARKER:
            continue
        if i + 1 >= len(lines) or lines[i + 1].strip() != "```sh":
            sys.exit(f"{path}:{i + 1}: {MARKER} is not followed by a ```sh block")
        end = next((j for j in range(i + 2, len(lines)) if lines[j].strip() == "```"), None)
        if end is None:
            sys.exit(f"{path}:{i + 2}: the ```sh block does not end")
        found.append((i + 2, "\n".join(lines[i + 2:end]) + "\n"))
    return found


# Each program of the build and its manual page.
PROGRAMS = [("tonvex", "tonvex.1"), ("tonvex-synth", "tonvex-synth.1"), ("render/tonvex-render", "tonvex-render.1"),
            ("tools/tonvex-banks", "tonvex-banks.1")]
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def options_missing(help_text, page):
    """The options that the help names and the troff page does not."""
    text = re.sub(r"\\f[BIRP]", "", page).replace("\\-", "-")
    return sorted({o for o in OPTION.findall(help_text) if not re.search(re.escape(o) + r"(?![a-z0-9-])", text)})


def check_manual_pages(source, build):
    problems = []
    for program, page in PROGRAMS:
        path = os.path.join(build, program)
        if not os.access(path, os.X_OK):
            problems.append(f"{path}: not built")
            continue
        run = subprocess.run([path, "--help"], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        if run.returncode != 0 or not run.stdout:
            problems.append(f"{program} --help: status {run.returncode}, {len(run.stdout)} bytes of help")
            continue
        with open(os.path.join(source, "doc", page), encoding="utf-8") as f:
            for option in options_missing(run.stdout, f.read()):
                problems.append(f"doc/{page}: no {option}, which {program} --help names")
    return problems


def self_test():
    """The checker finds what it is there to find."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "b.md"), "w") as f:
            f.write("# The `b` guide's title\n\n## Two words\n")
        with open(os.path.join(work, "a.md"), "w") as f:
            f.write("[ok](b.md#the-b-guides-title) [ok](b.md#two-words) [ok](#here) [web](https://x.invalid/)\n"
                    "# Here\n`[code](missing.md)`\n\n    [indented](missing.md)\n"
                    "[gone](missing.md) [bad](b.md#three-words) ![pic](none.png)\n")
        found = check_links(os.path.join(work, "a.md"))
        wanted = ["missing.md", "#three-words", "none.png"]
        assert len(found) == 3 and all(w in p for w, p in zip(wanted, found)), found
    page = ".BI \\-\\-opl\\-log= FILE\n\\fB\\-\\-fast\\fR, \\-\\-seconds=S\n"
    missing = options_missing("  --opl-log=FILE\n  --opl=emu  --fast, --seconds=S  --latency=MS  a-b--c", page)
    assert missing == ["--latency", "--opl"], missing


def main():
    source = os.path.abspath(sys.argv[1])
    build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    self_test()
    docs = [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "doc", name) for name in os.listdir(os.path.join(source, "doc")) if name.endswith(".md"))
    problems = [p for path in docs for p in check_links(path)]
    for p in problems:
        print(p)
    count = 0
    if build:
        for p in check_manual_pages(source, build):
            problems.append(p)
            print(p)
        env = dict(os.environ, PATH="/usr/bin:/bin:" + os.environ.get("PATH", ""))
        def ignore(folder, names):  # the builds and what they leave, not sources named build*
            top = os.path.samefile(folder, source)
            return [n for n in names if n in (".git", "node_modules", "__pycache__") or n.endswith(".egg-info")
                    or (top and n.startswith("build")) or (n == "build" and os.path.basename(folder) == "python")]
        for path in docs:
            for line, script in examples(path):
                count += 1
                with tempfile.TemporaryDirectory(prefix="tonvex-docs.") as work:
                    copy = os.path.join(work, "tonvex")
                    shutil.copytree(source, copy, ignore=ignore, symlinks=True)
                    os.symlink(build, os.path.join(copy, "build"))
                    try:
                        run = subprocess.run(["sh", "-e", "-c", script], cwd=copy, env=env, stdin=subprocess.DEVNULL,
                                             capture_output=True, text=True, timeout=300)
                        failed = run.returncode != 0
                        output = run.stdout + run.stderr
                    except subprocess.TimeoutExpired:
                        failed, output = True, "(did not end within 300 s)"
                    if failed:
                        problems.append(f"{path}:{line}: the example failed")
                        print(f"{path}:{line}: the example failed:\n{script}{output}")
    print(f"{len(docs)} files checked, {count} examples run, {len(problems)} problems")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
