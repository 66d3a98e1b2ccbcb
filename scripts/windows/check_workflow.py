"""Checks that the wheel workflow is one a hosted CI would run: valid YAML with a trigger
and jobs, every job with a runner and steps, every step either a `uses` or a `run`, and a
cibuildwheel job on a Windows runner that builds cp312-win_amd64.  Usage:
check_workflow.py WORKFLOW; exits non-zero with the reason on stderr."""

import sys

import yaml


def problems(workflow):
    # YAML 1.1 reads the bare key `on` as True.
    if not isinstance(workflow, dict) or not workflow.get("name"):
        yield "no workflow name"
        return
    if "on" not in workflow and True not in workflow:
        yield "no trigger (on:)"
    jobs = workflow.get("jobs")
    if not isinstance(jobs, dict) or not jobs:
        yield "no jobs"
        return
    windows_wheel = False
    for name, job in jobs.items():
        if not isinstance(job, dict) or "runs-on" not in job:
            yield f"job {name}: no runs-on"
            continue
        steps = job.get("steps")
        if not isinstance(steps, list) or not steps:
            yield f"job {name}: no steps"
            continue
        for number, step in enumerate(steps, 1):
            if not isinstance(step, dict) or ("uses" in step) == ("run" in step):
                yield f"job {name}, step {number}: needs exactly one of uses and run"
        builds = any(isinstance(step, dict) and str(step.get("uses", "")).startswith("pypa/cibuildwheel@")
                     for step in steps)
        entries = job.get("strategy", {}).get("matrix", {}).get("include", [])
        windows_wheel = windows_wheel or builds and any(
            str(entry.get("os", "")).startswith("windows") and entry.get("identifier") == "cp312-win_amd64"
            for entry in entries)
    if not windows_wheel:
        yield "no cibuildwheel job builds cp312-win_amd64 on a Windows runner"


def main(path):
    try:
        with open(path, encoding="utf-8") as text:
            workflow = yaml.safe_load(text)
    except (OSError, yaml.YAMLError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        return 1
    found = list(problems(workflow))
    for problem in found:
        print(f"{path}: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
