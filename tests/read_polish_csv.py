#!/usr/bin/python3
"""Prints what a spreadsheet with Polish settings finds in a CSV file, one line
per row, its cells joined by "|" with their types (number:21.5,
datetime:2026-12-16T15:00:36.000, time:12:00:01, text:...).

LibreOffice, when installed, reads the file with Polish settings (";" between
fields, UTF-8, the Polish locale) and its result is read back with openpyxl;
without it, the file is read by the same rules: a decimal comma makes a
number, "YYYY-MM-DD hh:mm:ss" a date and time, "hh:mm:ss" a time, and a
signed "hh:mm" (a zone's offset) a length of time: "+01:00" as 01:00:00, a
negative one as a negative duration.
Usage: read_polish_csv.py FILE"""
import csv
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

from read_workbook import cell  # the same typed form of a cell


def polish_value(text):
    if text == "":
        return None
    if re.fullmatch(r"[-+]?\d+(,\d+)?", text):
        return float(text.replace(",", "."))
    if re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", text):
        return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    if re.fullmatch(r"\d\d?:\d\d:\d\d", text):
        return datetime.datetime.strptime(text, "%H:%M:%S").time()
    offset = re.fullmatch(r"([-+])(\d\d):(\d\d)", text)
    if offset:
        span = datetime.timedelta(hours=int(offset[2]), minutes=int(offset[3]))
        return (datetime.datetime.min + span).time() if offset[1] == "+" else -span
    return text


def by_rules(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        for row in csv.reader(f, delimiter=";"):
            yield [polish_value(cell) for cell in row]


def by_libreoffice(path, soffice):
    import openpyxl
    with tempfile.TemporaryDirectory() as work:
        profile = "file://" + os.path.join(work, "profile")
        # ";" (59), '"' (34), UTF-8 (76), from line 1, column types left to
        # detection, Polish (1045).
        subprocess.run([soffice, "--headless", "-env:UserInstallation=" + profile,
                        "--convert-to", "xlsx", "--infilter=CSV:59,34,76,1,,1045",
                        "--outdir", work, path], check=True, capture_output=True, timeout=120)
        name = os.path.splitext(os.path.basename(path))[0] + ".xlsx"
        book = openpyxl.load_workbook(os.path.join(work, name))
        sheet = book.worksheets[0]
        for row in sheet.iter_rows(values_only=True):
            yield list(row)


def main(path):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    rows = by_libreoffice(path, soffice) if soffice else by_rules(path)
    print("reader:", "LibreOffice" if soffice else "rules")
    for row in rows:
        print("|".join(cell(value) for value in row))


if __name__ == "__main__":
    main(sys.argv[1])
