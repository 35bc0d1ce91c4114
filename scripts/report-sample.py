#!/usr/bin/env python3
"""Makes the sample report in docs/ from a week of a medicines' fridge.

  scripts/report-sample.py BUILD_DIR [OUT_DIR]   (OUT_DIR: docs/)

The week of 22–28 March 2027 in Warsaw, one reading a minute, holds what an
inspector looks for: the change to summer time (02:00 → 03:00 on the 28th),
an excursion of the fridge above 8 °C with its alarm and acknowledgement, a
gap of the link (the port pulled out for 40 minutes, in the gap file) and a
silence of two hours found from the rows alone, and an hour of dashes from
the room's sensor. Writes a recording as the program leaves one (zapis.txt,
its times in zapis.czasy, zapis.przerwy), a settings file with limits, names
and calibration, and an alarm log, runs dazod8o-raport over them and draws
every page with pdftoppm (raport-przyklad-1.png, -2.png, ...).
"""
import datetime
import math
import pathlib
import subprocess
import sys
import tempfile
import zoneinfo

build = pathlib.Path(sys.argv[1]).resolve()
out = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else pathlib.Path(__file__).parent.parent / "docs")
warsaw = zoneinfo.ZoneInfo("Europe/Warsaw")
start = datetime.datetime(2027, 3, 22, 0, 0, tzinfo=warsaw).astimezone(datetime.timezone.utc)
minutes = 7 * 24 * 60 - 60  # the 28th had 23 hours
door = 3 * 1440 + 9 * 60 + 15         # the fridge's door left open on the 25th
port = (4 * 1440 + 13 * 60, 40)       # the port pulled out on the 26th
silence = (5 * 1440 + 2 * 60, 120)    # nothing arrived, early on the 27th
dashes = (1 * 1440 + 15 * 60, 60)     # the room's sensor gave dashes on the 23rd


def local(t):
    return t.astimezone(warsaw)


def cell(n, tenths):
    if tenths is None:
        return f"T{n}=-----C"
    sign = "-" if tenths < 0 else "+"
    return f"T{n}={sign}{abs(tenths) // 10}.{abs(tenths) % 10}C"


def iso(t):
    return local(t).isoformat(timespec="milliseconds")


def sheet(t):
    return local(t).strftime("%Y-%m-%d %H:%M:%S") + ".000"


def zone(t):
    s = local(t).strftime("%z")
    return s[:3] + ":" + s[3:]


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    rows, times = [], []
    number = 0
    excursion = []
    for minute in range(minutes):
        if port[0] <= minute < port[0] + port[1] or silence[0] <= minute < silence[0] + silence[1]:
            continue
        number += 1
        t = start + datetime.timedelta(minutes=minute, seconds=2)
        h = local(t).hour + local(t).minute / 60
        fridge = 50 + round(12 * math.sin(minute / 45))
        if door <= minute < door + 50:  # up to 11 °C, then back
            k = minute - door
            fridge = 50 + k * 12 if k < 5 else min(110, 110 - (k - 25) * 3 if k > 25 else 110)
            if fridge > 80:
                excursion.append((t, number, fridge))
        freezer = -190 + round(8 * math.sin(minute / 37))
        room = 205 + round(25 * math.sin((h - 9) / 24 * 2 * math.pi))
        if dashes[0] <= minute < dashes[0] + dashes[1]:
            room = None
        values = [fridge, freezer, room]
        cells = [f"N:{number % 10000:04d}", "Time:" + local(t).strftime("%H:%M:%S")]
        cells += [cell(n + 1, v) for n, v in enumerate(values)]
        cells += [cell(n, None) for n in range(4, 9)]
        rows.append("".join(c + ";" for c in cells))
        times.append(iso(t))
    (folder / "zapis.txt").write_text("".join(rows), encoding="latin-1")
    (folder / "zapis.czasy").write_text("\r\n".join(times) + "\r\n")
    gone = start + datetime.timedelta(minutes=port[0] - 1, seconds=40)
    back = start + datetime.timedelta(minutes=port[0] + port[1], seconds=1)
    (folder / "zapis.przerwy").write_text(
        "od,do,oczekiwane pomiary,wierszy przed przerwą\r\n"
        f"{iso(gone)},{iso(back)},{port[1]},{port[0]}\r\n", encoding="utf-8")
    (folder / "ustawienia.ini").write_text(
        "[Alarmy]\nT1_min=2.0\nT1_max=8.0\nT2_max=-15.0\n"
        "[Czujniki]\nT1=lodówka z lekami – zaplecze apteki\nT2=zamrażarka\nT3=pracownia\n"
        "[Kalibracja]\nT1=PCA/W-2031/26;2026-04-02;2027-04-02\n"
        "T2=PCA/W-2032/25;2025-12-15;2026-12-15\n", encoding="utf-8")
    (t0, n0, v0), (t1, n1, v1) = excursion[0], excursion[-1]
    ack = t0 + datetime.timedelta(minutes=12)
    log = "czas,strefa,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n"
    log += f"{sheet(t0)},{zone(t0)},{n0:04d},T1,{v0 / 10:.1f},8.0,początek,górna granica\r\n"
    log += (f"{sheet(ack)},{zone(ack)},,T1,,,"
            "potwierdzenie: anowak – drzwi lodówki niedomknięte po dostawie,górna granica\r\n")
    end = t1 + datetime.timedelta(minutes=1)
    log += f"{sheet(end)},{zone(end)},{n1 + 1:04d},T1,7.7,8.0,koniec,górna granica\r\n"
    (folder / "alarmy.csv").write_text(log, encoding="utf-8")
    pdf = out / "raport-przyklad.pdf"
    subprocess.run([str(build / "dazod8o-raport"), str(folder / "zapis.txt"), "-o", str(pdf),
                    "--ustawienia", str(folder / "ustawienia.ini"),
                    "--dziennik-alarmow", str(folder / "alarmy.csv"),
                    "--czujniki", "1,2,3",
                    "--tytul", "Apteka główna — temperatury tygodnia 22–28 marca 2027",
                    "--urzadzenie", "Dazod8O nr 0421",
                    "--sporzadzajacy", "Anna Nowak", "--sprawdzajacy", "Zbigniew Żółkiewski"],
                   check=True, env={"TZ": "Europe/Warsaw", "PATH": "/usr/bin:/bin"})
    for old in out.glob("raport-przyklad*.png"):
        old.unlink()
    subprocess.run(["pdftoppm", "-r", "80", "-png", str(pdf), str(out / "raport-przyklad")],
                   check=True)
print(f"{pdf} and its pages as {out}/raport-przyklad-N.png written")
