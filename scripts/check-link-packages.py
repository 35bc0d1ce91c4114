#!/usr/bin/python3
"""Every library a build links against comes from a Debian package that
scripts/packages.sh installs, by name or as a dependency of one it names.

A machine that already had the package (pulled in by something else) builds
fine and would never notice; a fresh Debian 12 fails at the link. This reads
the build's own link lines (build.ninja), finds the file behind each -l and
each library path, asks dpkg which package holds it, and fails naming that
package when packages.sh would not install it.

    check-link-packages.py [--packages FILE] BUILD_DIR [BUILD_DIR ...]

The targets that ./run.sh builds must be covered by BUILD_PACKAGES alone;
the others (tests, benchmarks) by BUILD_PACKAGES and TEST_PACKAGES.
"""
import argparse
import os
import re
import subprocess
import sys

RUN_TARGETS = {"Dazod8O", "dazod8o-sim"}


def package_lists(path):
    """The arrays packages.sh defines, as bash sees them."""
    script = 'source "$1"; for v in BUILD_PACKAGES TEST_PACKAGES; do ' \
             'eval "echo $v \\${$v[@]}"; done'
    out = subprocess.run(["bash", "-c", script, "bash", path], check=True,
                         capture_output=True, text=True).stdout
    lists = {}
    for line in out.splitlines():
        name, *pkgs = line.split()
        lists[name] = pkgs
    return lists


def link_lines(build_dir):
    """(target, [tokens]) for each link statement of a Ninja build."""
    ninja = os.path.join(build_dir, "build.ninja")
    with open(ninja, encoding="utf-8") as f:
        lines = f.read().splitlines()
    result = []
    target = None
    for line in lines:
        m = re.match(r"build (\S+): \S+_LINKER__", line)
        if m:
            target = os.path.basename(m.group(1).replace("$:", ":"))
            continue
        if target and line.startswith("  "):
            m = re.match(r"\s+(LINK_LIBRARIES|LINK_FLAGS|LINK_PATH) = (.*)", line)
            if m:
                result.append((target, m.group(2).split()))
        else:
            target = None
    return result


def compiler_dirs():
    out = subprocess.run(["g++", "-print-search-dirs"], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if line.startswith("libraries: ="):
            return [os.path.normpath(d) for d in line[len("libraries: ="):].split(":") if d]
    return []


def resolve(name, search_dirs):
    """The file the linker takes for -lNAME: the shared one first, as ld does."""
    for d in search_dirs:
        for suffix in (".so", ".a"):
            path = os.path.join(d, "lib" + name + suffix)
            if os.path.exists(path):
                return path
    return None


def owners(paths):
    """path -> the package that holds it, trying each path as linked, then with
    /usr merged or split, then the file behind its symbolic links. One dpkg
    call for all of them: each call reads the whole database."""
    candidates = {}
    for path in paths:
        other = path[len("/usr"):] if path.startswith("/usr/") else "/usr" + path
        candidates[path] = [path, other, os.path.realpath(path)]
    asked = sorted({c for cs in candidates.values() for c in cs})
    held = {}
    if asked:
        out = subprocess.run(["dpkg", "-S"] + asked, capture_output=True, text=True).stdout
        for line in out.splitlines():
            if line.startswith("diversion "):
                continue
            pkgs, _, file = line.partition(": ")
            held.setdefault(file, pkgs.split(", ")[0].split(":")[0])
    return {p: next((held[c] for c in cs if c in held), None) for p, cs in candidates.items()}


def installed_graph():
    """package -> the installed packages its Depends and Pre-Depends name,
    with virtual names taken to every installed package that provides them."""
    fmt = "${Package}\t${db:Status-Abbrev}\t${Provides}\t${Depends}, ${Pre-Depends}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f=" + fmt], check=True,
                         capture_output=True, text=True).stdout
    deps, providers = {}, {}
    for line in out.splitlines():
        pkg, status, provides, depends = line.split("\t")
        if not status.startswith("ii"):
            continue
        deps[pkg] = [re.sub(r"[:(].*", "", alt).strip()
                     for group in depends.split(",") for alt in group.split("|")
                     if alt.strip()]
        providers.setdefault(pkg, set()).add(pkg)
        for p in provides.split(","):
            p = re.sub(r"[:(].*", "", p).strip()
            if p:
                providers.setdefault(p, set()).add(pkg)
    return deps, providers


def closure(roots, deps, providers):
    seen, todo = set(), list(roots)
    while todo:
        name = todo.pop()
        for pkg in providers.get(name, ()):
            if pkg not in seen:
                seen.add(pkg)
                todo.extend(deps.get(pkg, ()))
    return seen


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--packages", default=os.path.join(here, "packages.sh"))
    ap.add_argument("build_dirs", nargs="+")
    args = ap.parse_args()

    lists = package_lists(args.packages)
    build_pkgs = lists.get("BUILD_PACKAGES", [])
    test_pkgs = lists.get("TEST_PACKAGES", [])
    deps, providers = installed_graph()
    for_run = closure(build_pkgs, deps, providers)
    for_all = closure(build_pkgs + test_pkgs, deps, providers)
    base_dirs = compiler_dirs()

    # file -> (targets that link it, how the first link line named it)
    seen = {}
    problems = []
    for build_dir in args.build_dirs:
        build_dir = os.path.abspath(build_dir)
        for target, tokens in link_lines(build_dir):
            search = [t[2:] for t in tokens if t.startswith("-L")] + base_dirs
            for tok in tokens:
                if tok.startswith("-l"):
                    path = resolve(tok[2:], search)
                    if path is None:
                        problems.append(f"{tok} (linked by {target}): no such library here")
                        continue
                    path = os.path.normpath(path)
                elif tok.startswith("/") and re.search(r"\.(so(\.[0-9.]+)?|a)$", tok):
                    path = tok
                else:
                    continue  # the project's own libraries and flags
                if path.startswith(build_dir + "/"):
                    continue
                entry = seen.setdefault(path, (set(), tok))
                entry[0].add(target)

    holders = owners(list(seen))
    for path, entry in sorted(seen.items()):
        pkg = holders[path]
        named = entry[1] if entry[1] == path else f"{entry[1]} = {path}"
        targets = sorted(entry[0])
        named_by = ", ".join(targets[:4]) + (", …" if len(targets) > 4 else "")
        if pkg is None:
            problems.append(f"{named} (linked by {named_by}): "
                            "no Debian package holds it, so a fresh machine lacks it")
            continue
        run_target = any(t in RUN_TARGETS for t in targets)
        need = for_run if run_target else for_all
        where = "BUILD_PACKAGES" if run_target else "BUILD_PACKAGES or TEST_PACKAGES"
        if pkg not in need:
            problems.append(f"{named} (linked by {named_by}) comes from {pkg}, "
                            f"which {where} in scripts/packages.sh neither names nor pulls "
                            f"in: add {pkg}")
        else:
            print(f"ok   {pkg:24} {path}")

    for p in problems:
        print("MISSING " + p)
    if problems:
        print(f"{len(problems)} librar{'y' if len(problems) == 1 else 'ies'} "
              "a fresh Debian 12 would not have")
        return 1
    print(f"every one of {len(seen)} libraries linked comes from a package "
          "scripts/packages.sh installs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
