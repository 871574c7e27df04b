#!/usr/bin/python3
"""Reads an .xlsx workbook with nothing but the standard library and prints it as JSON:

{"sheets": [{"name": "ZAKAZ1", "cells": [["A1", "text or null", numFmtId, "formatCode"], ...]}]}

Every <c> element of a sheet is listed in document order, blank cells included (text null), so
the tests can see the number format of cells that hold no value. A cell that holds a number
instead of a text is given as {"number": "..."}.

With --attributes it prints instead every attribute of every XML part, as
[["xl/worksheets/sheet1.xml", "col", "width", "10.7109375"], ...], so the tests can check how the
numbers in the markup are written.
"""

import json
import sys
import zipfile
import xml.etree.ElementTree as ET

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG_REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
BUILT_IN_FORMATS = {0: "General", 49: "@"}


def all_text(element):
    return "".join(t.text or "" for t in element.iter(MAIN + "t"))


def read(path):
    with zipfile.ZipFile(path) as archive:
        names = set(archive.namelist())
        shared = []
        if "xl/sharedStrings.xml" in names:
            root = ET.fromstring(archive.read("xl/sharedStrings.xml"))
            shared = [all_text(si) for si in root.findall(MAIN + "si")]

        styles = ET.fromstring(archive.read("xl/styles.xml"))
        codes = dict(BUILT_IN_FORMATS)
        for fmt in styles.iter(MAIN + "numFmt"):
            codes[int(fmt.get("numFmtId"))] = fmt.get("formatCode")
        cell_xfs = styles.find(MAIN + "cellXfs")
        xf_formats = [int(xf.get("numFmtId", "0")) for xf in cell_xfs.findall(MAIN + "xf")]

        rels = ET.fromstring(archive.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in rels.iter(PKG_REL + "Relationship")}
        workbook = ET.fromstring(archive.read("xl/workbook.xml"))
        sheets = []
        for sheet in workbook.find(MAIN + "sheets").findall(MAIN + "sheet"):
            target = targets[sheet.get(REL + "id")]
            member = target.lstrip("/") if target.startswith("/") else "xl/" + target
            root = ET.fromstring(archive.read(member))
            cells = []
            for c in root.iter(MAIN + "c"):
                kind = c.get("t")
                value = c.find(MAIN + "v")
                if kind == "s":
                    text = shared[int(value.text)]
                elif kind == "inlineStr":
                    text = all_text(c.find(MAIN + "is"))
                elif kind == "str":
                    text = value.text or ""
                elif value is not None:
                    text = {"number": value.text}
                else:
                    text = None
                fmt = xf_formats[int(c.get("s", "0"))]
                cells.append([c.get("r"), text, fmt, codes.get(fmt)])
            sheets.append({"name": sheet.get("name"), "cells": cells})
        return {"sheets": sheets}


def attributes(path):
    found = []
    with zipfile.ZipFile(path) as archive:
        for member in archive.namelist():
            if not member.endswith((".xml", ".rels")):
                continue
            for element in ET.fromstring(archive.read(member)).iter():
                tag = element.tag.rsplit("}", 1)[-1]
                for name, value in element.attrib.items():
                    found.append([member, tag, name.rsplit("}", 1)[-1], value])
    return found


if __name__ == "__main__":
    if sys.argv[1] == "--attributes":
        json.dump(attributes(sys.argv[2]), sys.stdout, ensure_ascii=False)
    else:
        json.dump(read(sys.argv[1]), sys.stdout, ensure_ascii=False)
