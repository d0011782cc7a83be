"""What the benchmarks that run installers under Wine share: the project's Wine settings, paths
as Wine's Z: drive spells them, and a virtual X display for the installer's window."""

import os
import subprocess
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def wine_env():
    """The project's Wine settings (scripts/wine.sh), as environment variables."""
    script = "source %s/scripts/wine.sh && env -0" % ROOT
    output = subprocess.run(["bash", "-c", script], check=True, capture_output=True).stdout
    return dict(item.split("=", 1) for item in output.decode().split("\0") if "=" in item)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def start_display(first_display):
    """A virtual X display for our installer's window when there is none; its process, or None.
    Its number lies between first_display and first_display + 99, so that benchmarks started
    side by side pick different ones."""
    if os.environ.get("DISPLAY"):
        return None
    display = ":%d" % (first_display + os.getpid() % 100)
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = display
    time.sleep(1)
    return server
