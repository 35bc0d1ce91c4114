#!/usr/bin/python3
"""Prints what a spreadsheet finds in a workbook, one line per item: each
sheet's kind, visibility, frozen cell and size, its first rows' cells with
their types, and each chart's series. Usage: read_workbook.py FILE [ROWS]
With --count (read_workbook.py --count FILE): each sheet's name, its rows
counted one by one and its last row's first cell, for workbooks of millions
of rows. With --parts (read_workbook.py --parts FILE): where the chart's
category axis puts its labels, each series' colour, the number format of the
first data row's cells and the programs the document properties name."""
import datetime
import re
import sys
import zipfile

import openpyxl


def cell(value):
    if value is None:
        return "-"
    if isinstance(value, bool):
        return "bool:%s" % value
    if isinstance(value, (int, float)):
        return "number:%s" % (int(value) if float(value).is_integer() else value)
    if isinstance(value, datetime.datetime):
        return "datetime:" + value.isoformat(timespec="milliseconds")
    if isinstance(value, datetime.time):
        return "time:" + value.isoformat()
    return "text:%s" % value


def main(path, most_rows):
    book = openpyxl.load_workbook(path)
    for sheet in book._sheets:
        line = "sheet %s|%s|%s" % (sheet.title, type(sheet).__name__, sheet.sheet_state)
        if hasattr(sheet, "iter_rows"):
            line += "|freeze=%s|rows=%d" % (sheet.freeze_panes, sheet.max_row)
        print(line)
        if hasattr(sheet, "iter_rows"):
            for row in sheet.iter_rows(max_row=min(most_rows, sheet.max_row), values_only=True):
                print("row " + "|".join(cell(v) for v in row))
        for chart in getattr(sheet, "_charts", []):
            print("chart " + type(chart).__name__)
            for s in chart.series:
                name = "?"
                if s.tx is not None and s.tx.v is not None:
                    name = s.tx.v
                elif s.tx is not None and s.tx.strRef is not None:
                    name = "=" + s.tx.strRef.f  # read from a cell
                colour = "?"
                if s.spPr is not None and s.spPr.ln is not None and s.spPr.ln.solidFill is not None:
                    rgb = s.spPr.ln.solidFill.srgbClr
                    colour = getattr(rgb, "val", rgb)
                categories = s.cat.numRef.f if s.cat is not None and s.cat.numRef else "?"
                print("series %s|%s|%s|%s" % (name, categories, s.val.numRef.f, colour))


def count(path):
    book = openpyxl.load_workbook(path, read_only=True)
    for sheet in book.worksheets:
        rows, last = 0, None
        for row in sheet.iter_rows(max_col=1, values_only=True):
            rows += 1
            last = row[0]
        print("sheet %s|%s|rows=%d|last=%s" % (sheet.title, sheet.sheet_state, rows, cell(last)))


def parts(path):
    with zipfile.ZipFile(path) as package:
        chart = package.read("xl/charts/chart1.xml").decode()
        app = package.read("docProps/app.xml").decode()
        core = package.read("docProps/core.xml").decode()
    category = re.search(r"<c:catAx>.*?</c:catAx>", chart, re.S).group(0)
    label = re.search(r'<c:tickLblPos val="(\w+)"', category)
    print("labels %s" % (label.group(1) if label else "nextTo"))
    print("colours " + "|".join(re.findall(r'<c:ser>.*?<a:srgbClr val="(\w+)"', chart, re.S)))
    sheet = openpyxl.load_workbook(path)["Pomiary"]
    print("formats " + "|".join(c.number_format for c in sheet[2]))
    for name, xml, tag in (("app", app, "Application"), ("core", core, "dc:title"),
                           ("core", core, "dc:creator"), ("core", core, "dc:description")):
        found = re.search(r"<%s>(.*?)</%s>" % (tag, tag), xml, re.S)
        print("%s %s=%s" % (name, tag, found.group(1) if found else "-"))


if __name__ == "__main__":
    if sys.argv[1] == "--count":
        count(sys.argv[2])
    elif sys.argv[1] == "--parts":
        parts(sys.argv[2])
    else:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 20)
