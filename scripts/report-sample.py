#!/usr/bin/env python3
"""Makes the sample report in docs/ from a day of simulated readings.

  scripts/report-sample.py BUILD_DIR [OUT_DIR]   (OUT_DIR: docs/)

Writes a recording as the program leaves one (zapis.txt, its times in
zapis.czasy and a half-hour gap of the link in zapis.przerwy), a settings
file with limits and sensor names and an alarm log with the freezer's alarm,
runs dazod8o-raport over them and draws the first page with pdftoppm.
"""
import datetime
import math
import pathlib
import subprocess
import sys
import tempfile

build = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else pathlib.Path(__file__).parent.parent / "docs")
zone = datetime.timezone(datetime.timedelta(hours=1))
start = datetime.datetime(2027, 1, 4, 0, 0, tzinfo=zone)
gap_from, gap_to = 13 * 60, 13 * 60 + 30  # minutes of the day without readings


def cell(n, tenths):
    sign = "-" if tenths < 0 else "+"
    return f"T{n}={sign}{abs(tenths) // 10}.{abs(tenths) % 10}C"


def iso(t):
    return t.isoformat(timespec="milliseconds")


def sheet(t):
    return t.strftime("%Y-%m-%d %H:%M:%S") + ".000"


with tempfile.TemporaryDirectory() as folder:
    folder = pathlib.Path(folder)
    rows, times = [], []
    number = 0
    alarm_start = alarm_end = None
    for minute in range(24 * 60):
        if gap_from <= minute < gap_to:
            continue
        number += 1
        t = start + datetime.timedelta(minutes=minute, seconds=2)
        h = minute / 60
        # A freezer near -19 °C whose door stood open at 10:00 for a while.
        freezer = -190 + round(8 * math.sin(minute / 37))
        if 600 <= minute < 640:
            freezer = -190 + (minute - 600) * 3 if minute < 625 else -115 - (minute - 625) * 5
        # A medicines' fridge swinging between 3 and 7 °C, a room following the day.
        fridge = 50 + round(18 * math.sin(minute / 45))
        room = 205 + round(25 * math.sin((h - 9) / 24 * 2 * math.pi))
        outside = -30 + round(45 * math.sin((h - 8) / 24 * 2 * math.pi))
        values = [freezer, fridge, room, outside]
        if freezer > -150 and alarm_start is None:
            alarm_start = (t, number, freezer)
        if alarm_start and alarm_end is None and freezer <= -155 and minute > 610:
            alarm_end = (t, number, freezer)
        cells = [f"N:{number:04d}", "Time:" + t.strftime("%H:%M:%S")]
        cells += [cell(n + 1, v) for n, v in enumerate(values)]
        cells += [f"T{n}=-----C" for n in range(5, 9)]
        rows.append("".join(c + ";" for c in cells))
        times.append(iso(t))
    (folder / "zapis.txt").write_text("".join(rows), encoding="latin-1")
    (folder / "zapis.czasy").write_text("\r\n".join(times) + "\r\n")
    before = gap_from  # one reading a minute until then
    gap = (f"od,do,oczekiwane pomiary,wierszy przed przerwą\r\n"
           f"{iso(start + datetime.timedelta(minutes=gap_from - 1, seconds=20))},"
           f"{iso(start + datetime.timedelta(minutes=gap_to, seconds=1))},30,{before}\r\n")
    (folder / "zapis.przerwy").write_text(gap, encoding="utf-8")
    (folder / "ustawienia.ini").write_text(
        "[Alarmy]\nT1_max=-15.0\nT2_min=2.0\nT2_max=8.0\n"
        "[Czujniki]\nT1=zamrażarka\nT2=lodówka leków\nT3=pracownia\nT4=na zewnątrz\n",
        encoding="utf-8")
    log = "czas,numer,czujnik,wartość,granica,zdarzenie,rodzaj\r\n"
    for (t, n, v), what in ((alarm_start, "początek"), (alarm_end, "koniec")):
        log += f"{sheet(t)},{n:04d},T1,{v / 10:.1f},-15.0,{what},górna granica\r\n"
    g = start + datetime.timedelta(minutes=gap_from - 1, seconds=20)
    log += f"{sheet(g)},,-,,,początek,termometr milczy\r\n"
    log += f"{sheet(start + datetime.timedelta(minutes=gap_to, seconds=1))},,-,,,koniec,termometr milczy\r\n"
    (folder / "alarmy.csv").write_text(log, encoding="utf-8")
    pdf = out / "raport-przyklad.pdf"
    subprocess.run([str(build / "dazod8o-raport"), str(folder / "zapis.txt"), "-o", str(pdf),
                    "--ustawienia", str(folder / "ustawienia.ini"),
                    "--dziennik-alarmow", str(folder / "alarmy.csv"),
                    "--czujniki", "1,2,3,4",
                    "--tytul", "Pracownia — temperatury z 4 stycznia 2027",
                    "--urzadzenie", "Dazod8O nr 0421",
                    "--sporzadzajacy", "Anna Nowak", "--sprawdzajacy", "Zbigniew Żółkiewski"],
                   check=True)
    subprocess.run(["pdftoppm", "-r", "80", "-png", "-f", "1", "-l", "1", "-singlefile",
                    str(pdf), str(out / "raport-przyklad")], check=True)
print(f"{out / 'raport-przyklad.pdf'} and {out / 'raport-przyklad.png'} written")
