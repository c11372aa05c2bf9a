#!/usr/bin/env python3
"""kryptwalk.exe, the Windows program, under Wine on an Xvfb display, installed by its installer
and driven as a player drives it: keys sent with xdotool to the focused window, the window's
picture taken from the display.

    window_test.py WINDOWS_BUILD NATIVE_KWREPLAY NATIVE_GAME_DIR

- the installer's silent install (/S) puts the programs, the data and a Start-menu entry into
  a folder of the prefix, and the program started from there reaches the main menu;
- Alt+Enter and F11 make the window fullscreen and back, the Enter never reaching the game;
- Enter Enter Enter Space Enter start the first quest; the window's picture of its board (in
  the game menu) equals the harness's screen of the session's own recording (LASTRUN.REC, cut
  before the close), as does its main menu (cut before the first key);
- the sound of the start reaches the WAV file KW_AUDIO_FILE names, and is not silence;
- the program and its data in a folder named with a non-ASCII letter start; a quest saved in
  the editor lands in %APPDATA%\\Kryptwalk\\QUESTS of the Wine prefix, with the shipped one
  kept as its .BAK; the session, recorded with --record, plays in the harness to the state of
  its FILE.json;
- without data beside the program, one message box says so and the program ends with 1;
- the silent uninstall removes the game and its entry and leaves the player's folder;
- a player's folder that cannot be made gives one notice, and the game runs;
- a session killed hard in the first quest (kill -9 of its Wine process, as a power cut) is
  offered to continue at the next start: Enter continues, the board comes back as the
  harness's replay of the left LASTRUN.REC shows it, and the session goes on recording into
  the same file, which plays in the harness to the continued session's close; offered again,
  Esc starts afresh and keeps it as LASTRUN.OLD.

Skipped (status 77, one line) where the Windows build, wine, Xvfb, xdotool or ImageMagick is
missing. Figures for the notes (the first frame's time, the idle processor at the main menu)
go to standard output."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DISPLAY = os.environ.get("KW_WINE_DISPLAY", ":143")
SCREEN = (800, 600)


def skip(why):
    print(f"skipped: {why}")
    sys.exit(77)


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          **kw)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A Wine prefix inside the Windows build, and Xvfb :143 (or KW_WINE_DISPLAY) for its
    windows."""

    def __init__(self, build, scratch):
        self.build = build
        self.scratch = scratch
        # A prefix of its own: the other tests of the Windows build share build/windows/wine,
        # and end its Wine server when they are done.
        self.prefix = os.path.join(build, "wine-window")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        DISPLAY=DISPLAY,
                        # No sound card here: Wine's own drivers would only complain of it.
                        WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d")
        self.env.pop("KW_AUDIO_FILE", None)
        self.xvfb = subprocess.Popen(["Xvfb", DISPLAY, "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        time.sleep(1)
        check(self.xvfb.poll() is None, f"Xvfb did not start on {DISPLAY} (another one there?)")
        # Wine's own services are started apart, or they would hold a program's output open.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        users = os.path.join(self.prefix, "drive_c", "users")
        names = [u for u in os.listdir(users) if u != "Public"]
        check(names, "the Wine prefix has no user")
        self.appdata = os.path.join(users, names[0], "AppData", "Roaming")

    def close(self):
        process = getattr(self, "process", None)
        if process and process.poll() is None:
            process.kill()
            process.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.xvfb.terminate()
        self.xvfb.wait()

    def start(self, exe, extra_env=None, cwd=None, args=()):
        env = dict(self.env, **(extra_env or {}))
        log = open(os.path.join(self.scratch, "run.log"), "w")
        self.log = log.name
        self.process = subprocess.Popen(["wine", exe, *args], env=env, cwd=cwd or self.build,
                                        stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT)
        self.started = time.monotonic()
        return self.process

    def output(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def xdotool(self, *args):
        return run(["xdotool", *args], env=self.env).stdout

    def window(self, title="Kryptwalk", timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
            if found:
                return found[0]
            check(self.process.poll() is None, "the program ended before its window came:\n" +
                  self.output())
            time.sleep(0.2)
        raise Failure(f"no window named {title} within {timeout} s")

    def keys(self, window, *keys):
        # Focus the window, then send keys to whatever has the focus, as a keyboard does.
        self.xdotool("windowfocus", "--sync", window)
        for key in keys:
            self.xdotool("key", key)
            time.sleep(0.4)

    def geometry(self, window):
        return {key: int(value) for key, value in (
            line.split("=") for line in
            self.xdotool("getwindowgeometry", "--shell", window).split()) if key != "SCREEN"}

    def picture(self, window, name, offset=None):
        """The game's screen in the window as a PNG, from the display: the whole window, or
        the frame at `offset` in it."""
        g = self.geometry(window)
        out = os.path.join(self.scratch, name)
        root = out + ".root.png"
        run(["import", "-display", DISPLAY, "-window", "root", root])
        w, h, x, y = g["WIDTH"], g["HEIGHT"], g["X"], g["Y"]
        if offset:
            x, y, w, h = x + offset[0], y + offset[1], SCREEN[0], SCREEN[1]
        check((w, h) == SCREEN, f"the window's picture is {w}x{h}, not {SCREEN}")
        run(["convert", root, "-crop", f"{w}x{h}+{x}+{y}", "+repage", out])
        return out

    def wait_for_end(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the program did not end:\n" + self.output())


def differing_pixels(a, b):
    result = run(["compare", "-metric", "AE", a, b, "null:"])
    try:
        return int(float(result.stdout.split()[0]))
    except (ValueError, IndexError):
        raise Failure(f"cannot compare {a} and {b}: {result.stdout}")


def as_png(bmp):
    png = bmp[:-4] + ".png"
    run(["convert", bmp, png])
    return png


def wait_for_still_picture(wine, window, name, timeout):
    """The window's picture once two taken half a second apart are the same, and not black."""
    deadline = time.monotonic() + timeout
    previous = None
    while True:
        shown = wine.picture(window, name)
        colours = run(["identify", "-format", "%k", shown]).stdout.strip()
        if previous and colours != "1" and differing_pixels(shown, previous) == 0:
            return shown
        check(time.monotonic() < deadline, f"the window's picture did not settle in {timeout} s")
        previous = shown + ".before.png"
        shutil.copy(shown, previous)
        time.sleep(0.5)


def processor_seconds(pid):
    """User and system time of a process and its threads, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def game_pid(wine):
    """The Unix process that runs kryptwalk.exe (wine hands over to a process of its own)."""
    out = run(["pgrep", "-f", "kryptwalk.exe"]).stdout.split()
    pids = [int(p) for p in out if int(p) != os.getpid()]
    check(pids, "no process runs kryptwalk.exe")
    return max(pids)


def install(wine, setup):
    """The installer's silent install into a folder of the prefix; its Start-menu entry."""
    drive = os.path.join(wine.prefix, "drive_c")
    folder = os.path.join(drive, "KwInstalled")
    shutil.rmtree(folder, ignore_errors=True)
    started = time.monotonic()
    with open(os.path.join(wine.scratch, "setup.log"), "w") as log:
        status = subprocess.run(["wine", setup, "/S", "/D=C:\\KwInstalled"], env=wine.env,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                timeout=120).returncode
    check(status == 0, f"the silent install ended with {status}")
    for name in ("kryptwalk.exe", "kwquest.exe", "kwreplay.exe", "README.txt",
                 "GRAPHICS", "SOUND", "QUESTS", "Uninstall.exe"):
        check(os.path.exists(os.path.join(folder, name)), f"the install has no {name}")
    links = [os.path.join(d, f) for d, _, files in os.walk(drive) for f in files
             if f == "Kryptwalk.lnk" and "Start Menu" in d]
    check(links, "the install made no Start-menu entry")
    print(f"installed in {time.monotonic() - started:.1f} s")
    return folder, links


def uninstall(wine, folder, links):
    """The silent uninstall removes the game and its entry, and leaves the player's folder."""
    player = os.path.join(wine.appdata, "Kryptwalk")
    check(os.path.isdir(os.path.join(player, "QUESTS")), "no player's folder before the uninstall")
    subprocess.run(["wine", os.path.join(folder, "Uninstall.exe"), "/S"], env=wine.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    # The uninstaller runs on from a copy of itself, so that it can remove its own file.
    deadline = time.monotonic() + 60
    while os.path.exists(os.path.join(folder, "kryptwalk.exe")):
        check(time.monotonic() < deadline, "the uninstall left kryptwalk.exe")
        time.sleep(0.5)
    for link in links:
        while os.path.exists(link):
            check(time.monotonic() < deadline, f"the uninstall left {link}")
            time.sleep(0.5)
    check(os.path.exists(os.path.join(player, "QUESTS", "01TUTOR.BAK")) and
          os.path.exists(os.path.join(player, "kryptwalk.ini")),
          "the uninstall took the player's folder")


def play_and_compare(wine, exe, kwreplay, game, scratch):
    """The first quest started by keys; the window's pictures against the harness's."""
    player = os.path.join(wine.appdata, "Kryptwalk")
    shutil.rmtree(player, ignore_errors=True)
    sound = os.path.join(scratch, "sound.wav")
    wine.start(exe, {"KW_AUDIO_FILE": windows_path(sound), "KRYPTWALK_STATS": "1"},
               cwd=scratch)
    window = wine.window()

    # The main menu: the window's picture once it stands still.
    menu = wait_for_still_picture(wine, window, "menu_window.png", 60)
    print(f"main menu in the window after {time.monotonic() - wine.started:.1f} s")

    # What the waiting main menu costs the processor.
    pid = game_pid(wine)
    before = processor_seconds(pid)
    time.sleep(10)
    idle = processor_seconds(pid) - before
    print(f"idle at the main menu: {idle:.2f} s of processor in 10 s ({idle * 10:.1f} %)")
    check(idle < 2.0, f"the main menu kept the processor busy: {idle:.2f} s in 10 s")

    # Fullscreen and back, by Alt+Enter and by F11: the window fills the display with the
    # frame in its middle, and the Enter of Alt+Enter never reaches the game.
    for key in ("alt+Return", "F11"):
        wine.keys(window, key)
        time.sleep(1)
        geometry = wine.geometry(window)
        check((geometry["WIDTH"], geometry["HEIGHT"]) == (1280, 1024),
              f"{key} did not make the window fullscreen: {geometry}")
        full = wine.picture(window, "fullscreen.png", offset=(240, 212))
        check(differing_pixels(full, menu) == 0, f"the fullscreen window after {key} does not "
              "show the main menu in its middle")
        wine.keys(window, key)
        time.sleep(1)
        geometry = wine.geometry(window)
        check((geometry["WIDTH"], geometry["HEIGHT"]) == SCREEN,
              f"{key} did not bring the window back: {geometry}")
    again = wait_for_still_picture(wine, window, "menu_again.png", 10)
    check(differing_pixels(again, menu) == 0, "the main menu changed after fullscreen and back")

    # The first quest started by the keys: NEW QUEST, the first quest, START QUEST, the
    # briefing's key, then the game menu (Esc), where the hero's pulsing frame rests.
    wine.keys(window, "Return", "Return", "Return", "space")
    time.sleep(1)
    wine.keys(window, "Return")
    time.sleep(1)
    wine.keys(window, "Escape")
    board = wait_for_still_picture(wine, window, "board_window.png", 20)
    # The close button (Alt+F4 reaches it without a window manager) ends the program there.
    wine.keys(window, "alt+F4")
    status = wine.wait_for_end()
    output = wine.output()
    check(status == 0, f"the program ended with {status}:\n{output}")
    check("first frame after" in output, "no figures of the run:\n" + output)
    print(output[output.index("first frame after"):].splitlines()[0])

    # The harness plays the session's recording (the same keys at the same moments, on the
    # same clock) up to the first key and up to the close, and shows the same pictures.
    with open(os.path.join(player, "LASTRUN.REC")) as f:
        lines = f.read().splitlines(keepends=True)
    events = [line.split()[1:2] for line in lines]
    first_key = next(i for i, event in enumerate(events) if event == ["k"])
    close = next(i for i, event in enumerate(events) if event == ["c"])
    for name, end, shown in (("menu", first_key, menu), ("board", close, board)):
        cut = os.path.join(scratch, name + ".rec")
        with open(cut, "w") as f:
            f.writelines(lines[:end])
        screen = os.path.join(scratch, name + ".bmp")
        result = run([kwreplay, "--recording", cut, "--dir", player, "--data", game, "--screen",
                      screen], cwd=scratch)
        check(os.path.exists(screen), "the harness made no screen:\n" + result.stdout)
        differ = differing_pixels(shown, as_png(screen))
        check(differ == 0, f"the window's {name} differs from the harness's in {differ} pixels")

    # The start's sounds reached the file.
    with open(sound, "rb") as f:
        wav = f.read()
    check(wav[:4] == b"RIFF" and len(wav) > 44, "no WAV file of the sound")
    samples = wav[44:]
    check(any(samples[i] or samples[i + 1] for i in range(0, len(samples) - 1, 2)),
          "the sound file holds only silence")
    print(f"sound: {len(samples) // 4} frames in {sound}")


def harness_screen(kwreplay, recording, player, game, scratch, name):
    """The harness's screen (PNG) at the end of a recording played over the player's folder."""
    screen = os.path.join(scratch, name + ".bmp")
    result = run([kwreplay, "--recording", recording, "--dir", player, "--data", game,
                  "--screen", screen], cwd=scratch)
    check(os.path.exists(screen), "the harness made no screen:\n" + result.stdout)
    return as_png(screen)


def into_first_quest(wine, window):
    """NEW QUEST, the first quest, START QUEST, the briefing's key, then the game menu."""
    wine.keys(window, "Return", "Return", "Return", "space")
    time.sleep(1)
    wine.keys(window, "Return")
    time.sleep(1)
    wine.keys(window, "Escape")


def answer_the_box(wine, key):
    """Waits for the message box over the window (the other window named Kryptwalk) and
    answers it with `key`."""
    deadline = time.monotonic() + 60
    box = None
    while box is None:
        for found in wine.xdotool("search", "--onlyvisible", "--name", "^Kryptwalk$").split():
            g = wine.geometry(found)
            if (g["WIDTH"], g["HEIGHT"]) != SCREEN:
                box = found
        check(wine.process.poll() is None, "the program ended before it asked:\n" +
              wine.output())
        check(time.monotonic() < deadline, "no box offered to continue within 60 s:\n" +
              wine.output())
        time.sleep(0.2)
    time.sleep(1)  # the box takes the focus of its own once it is drawn
    wine.keys(box, key)
    deadline = time.monotonic() + 10
    while box in wine.xdotool("search", "--onlyvisible", "--name", "^Kryptwalk$").split():
        check(time.monotonic() < deadline, f"{key} did not close the box")
        time.sleep(0.2)


def continue_after_power_cut(wine, exe, kwreplay, game, scratch):
    """Killed hard in the first quest, the session is offered to continue and goes on."""
    player = os.path.join(wine.appdata, "Kryptwalk")
    last_run = os.path.join(player, "LASTRUN.REC")
    # The session before was closed in play, which would be offered too: started afresh.
    wine.start(exe, cwd=scratch, args=["--no-resume"])
    window = wine.window()
    wait_for_still_picture(wine, window, "cut_menu.png", 60)
    into_first_quest(wine, window)
    board = wait_for_still_picture(wine, window, "cut_board.png", 20)
    os.kill(game_pid(wine), signal.SIGKILL)
    wine.process.wait(30)
    left = os.path.join(scratch, "left.rec")
    shutil.copy(last_run, left)
    with open(left) as f:
        check("\nend " not in f.read(), "the killed session's recording has an end")
    left_board = harness_screen(kwreplay, left, player, game, scratch, "left")
    differ = differing_pixels(board, left_board)
    check(differ == 0, f"the killed session's board differs from its recording's in {differ} "
          "pixels")

    # The next start: the box over the window asks; Enter takes its default, Continue.
    started = time.monotonic()
    wine.start(exe, cwd=scratch)
    answer_the_box(wine, "Return")
    print(f"the continue was offered and taken after {time.monotonic() - started:.1f} s")
    window = wine.window()
    resumed = wait_for_still_picture(wine, window, "resumed_board.png", 20)
    differ = differing_pixels(resumed, left_board)
    check(differ == 0, f"the continued board differs from the left recording's in {differ} "
          "pixels")

    # It goes on live, into the same recording: Esc leaves the game menu and Esc opens it again
    # (where the hero's pulsing frame rests), then the close.
    wine.keys(window, "Escape", "Escape")
    went_on = wait_for_still_picture(wine, window, "went_on.png", 20)
    wine.keys(window, "alt+F4")
    status = wine.wait_for_end()
    check(status == 0, f"the continued program ended with {status}:\n{wine.output()}")
    with open(last_run) as f:
        lines = f.read().splitlines(keepends=True)
    check(sum(line == "continued\n" for line in lines) == 1,
          "the continued session did not go on in LASTRUN.REC")
    went = lines.index("continued\n")
    check(sum(line.split()[1:2] == ["k"] for line in lines[went:]) >= 2,
          "the keys after the continue are not in LASTRUN.REC")
    close = next(i for i, line in enumerate(lines) if line.split()[1:2] == ["c"])
    whole = os.path.join(scratch, "whole.rec")
    with open(whole, "w") as f:
        f.writelines(lines[:close])
    differ = differing_pixels(went_on, harness_screen(kwreplay, whole, player, game, scratch,
                                                      "whole"))
    check(differ == 0, f"the continued session's last board differs from its recording's in "
          f"{differ} pixels")

    # Closed in play, it is offered again: Esc starts afresh and keeps it as LASTRUN.OLD.
    wine.start(exe, cwd=scratch)
    answer_the_box(wine, "Escape")
    window = wine.window()
    wait_for_still_picture(wine, window, "afresh_menu.png", 60)
    wine.keys(window, "alt+F4")
    check(wine.wait_for_end() == 0, "the fresh start did not end cleanly:\n" + wine.output())
    with open(os.path.join(player, "LASTRUN.OLD")) as f:
        check(f.read() == "".join(lines), "LASTRUN.OLD is not the session that was not continued")
    with open(last_run) as f:
        check("continued" not in f.read(), "the fresh start did not record afresh")


def save_in_editor(wine, kwreplay, scratch):
    """The program and its data copied into a folder named with a non-ASCII letter, as a
    player's unpacked zip is; a quest saved in its editor lands in the player's folder. The
    session, recorded with --record, plays in the harness to the state it ended in."""
    copy = os.path.join(scratch, "Zoë", "Kryptwalk")
    os.makedirs(copy)
    shutil.copy(os.path.join(wine.build, "kryptwalk.exe"), copy)
    for folder in ("GRAPHICS", "SOUND", "QUESTS"):
        shutil.copytree(os.path.join(wine.build, folder), os.path.join(copy, folder))
    player = os.path.join(wine.appdata, "Kryptwalk")
    shutil.rmtree(player, ignore_errors=True)
    recording = os.path.join(scratch, "editor.rec")
    wine.start(os.path.join(copy, "kryptwalk.exe"), cwd=scratch,
               args=("--record", windows_path(recording)))
    window = wine.window()
    wait_for_still_picture(wine, window, "editor_menu.png", 60)
    # EDIT QUEST, the library's first quest; a goblin painted; SAVE QUEST; EXIT EDIT; EXIT.
    wine.keys(window, "Down", "Return", "Return")
    time.sleep(1.5)
    wine.keys(window, "Right", "Right", "Down", "Return", "Escape", "Down", "Return")
    time.sleep(1.5)
    wine.keys(window, "Down", "Down", "Down", "Return")
    time.sleep(0.5)
    wine.keys(window, "y")
    time.sleep(2)
    wine.keys(window, "Escape")
    status = wine.wait_for_end()
    check(status == 0, f"the editor's run ended with {status}:\n{wine.output()}")
    quests = os.path.join(player, "QUESTS")
    check(os.path.isdir(quests), f"no player's folder {quests}:\n{wine.output()}")
    names = sorted(os.listdir(quests))
    check("01TUTOR.BAK" in names, f"the save left no .BAK in {quests}: {names}")
    with open(os.path.join(quests, "01TUTOR.QST"), "rb") as f:
        saved = f.read()
    with open(os.path.join(copy, "QUESTS", "01TUTOR.QST"), "rb") as f:
        shipped = f.read()
    check(saved != shipped, "the saved quest is the shipped one")
    check(os.path.exists(os.path.join(player, "kryptwalk.ini")), "no kryptwalk.ini was kept")
    # The harness plays the recording over the player's folder as the session left it (with
    # the quest's bytes before the save kept beside the recording) to the same state.
    dump = os.path.join(scratch, "editor.json")
    result = run([kwreplay, "--recording", recording, "--dir", player, "--data",
                  os.path.join(copy), "--dump", dump], cwd=scratch)
    with open(recording + ".json") as f:
        recorded = f.read()
    check(os.path.exists(dump), "the harness played no dump:\n" + result.stdout)
    with open(dump) as f:
        check(f.read() == recorded, "the harness's dump differs from the session's " +
              recording + ".json:\n" + result.stdout)


def no_data(wine, scratch):
    alone = os.path.join(scratch, "alone")
    os.makedirs(alone)
    shutil.copy(os.path.join(wine.build, "kryptwalk.exe"), alone)
    wine.start(os.path.join(alone, "kryptwalk.exe"), cwd=alone)
    box = wine.window()
    time.sleep(1)
    wine.keys(box, "Return")
    status = wine.wait_for_end()
    output = wine.output()
    check(status == 1, f"without data the program ended with {status}:\n{output}")
    check("Kryptwalk: no game data (a folder with GRAPHICS, SOUND and QUESTS) in" in output,
          "no line says the data is missing:\n" + output)


def unwritable_player_folder(wine, scratch):
    """A player's folder that cannot be made: one notice in a box, and the game runs."""
    player = os.path.join(wine.appdata, "Kryptwalk")
    shutil.rmtree(player, ignore_errors=True)
    with open(player, "w") as f:
        f.write("a file where the player's folder would be\n")
    try:
        wine.start(os.path.join(wine.build, "kryptwalk.exe"), cwd=scratch)
        box = wine.window()
        g = wine.geometry(box)
        check((g["WIDTH"], g["HEIGHT"]) != SCREEN, "no notice came before the game")
        wine.keys(box, "Return")
        deadline = time.monotonic() + 60
        while True:  # the box goes, the game's window comes
            window = wine.window()
            g = wine.geometry(window)
            if (g["WIDTH"], g["HEIGHT"]) == SCREEN:
                break
            check(time.monotonic() < deadline, "the game's window did not come after the notice")
            time.sleep(0.3)
        wait_for_still_picture(wine, window, "unwritable_menu.png", 60)
        wine.keys(window, "Escape")
        status = wine.wait_for_end()
        output = wine.output()
        check(status == 0, f"with no player's folder the game ended with {status}:\n{output}")
        check(output.count("cannot make or write the player's folder") == 1,
              "no one line says the player's folder cannot be made:\n" + output)
    finally:
        os.remove(player)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build, kwreplay, game = (os.path.abspath(a) for a in argv[1:])
    setup = glob.glob(os.path.join(build, "Kryptwalk-*-win64-setup.exe"))
    if not os.path.isfile(os.path.join(build, "kryptwalk.exe")) or not setup:
        skip(f"no {build}/kryptwalk.exe and its installer (./kw windows makes them)")
    for tool in ("wine", "Xvfb", "xdotool", "import", "compare"):
        if not shutil.which(tool):
            skip(f"no {tool} to run kryptwalk.exe on a display")
    started = time.monotonic()
    scratch = tempfile.mkdtemp(prefix="kw_wine_window_")
    wine = Wine(build, scratch)
    try:
        folder, links = install(wine, setup[0])
        play_and_compare(wine, os.path.join(folder, "kryptwalk.exe"), kwreplay, game, scratch)
        continue_after_power_cut(wine, os.path.join(folder, "kryptwalk.exe"), kwreplay, game,
                                 scratch)
        save_in_editor(wine, kwreplay, scratch)
        no_data(wine, scratch)
        uninstall(wine, folder, links)
        unwritable_player_folder(wine, scratch)
    except Failure as failure:
        print(f"FAILED: {failure}")
        print(f"(the pictures and files are in {scratch})")
        return 1
    finally:
        wine.close()
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"kryptwalk.exe under Wine: passed in {time.monotonic() - started:.0f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
