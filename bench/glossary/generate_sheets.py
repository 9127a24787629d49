#!/usr/bin/env python3
"""Glossary spreadsheets for the import benchmark (bench/glossary/run.sh).

usage: generate_sheets.py OUT_DIR

repeated.xlsx   one shared string of 1 MiB named by 2,000 cells: a file of 12 KB whose
                cells hold about 2 GB of text.
german-1252.csv, japanese-sjis.csv, korean-euckr.csv, chinese-gb18030.csv
                the same 20,000 technical terms with an English source, each saved in the
                legacy encoding its language uses (no byte-order mark), as Excel saves "CSV".
large-1252.csv  about 32 MB (1,800,000 cells) of Windows-1252 German terms, for the detector's time and memory.
Deterministic: the same files on every run.
"""
import io
import os
import random
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def repeated_xlsx(path, cells, text):
    sheet = io.StringIO()
    sheet.write(f'<worksheet xmlns="{MAIN}"><sheetData>')
    for r in range(1, cells + 1):
        sheet.write(f'<row r="{r}"><c r="A{r}" t="s"><v>0</v></c></row>')
    sheet.write("</sheetData></worksheet>")
    parts = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "xl/workbook.xml": f'<workbook xmlns="{MAIN}" xmlns:r="{RELS}"><sheets><sheet name="T" sheetId="1" r:id="rId1"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rId1" Type="{RELS}/worksheet" Target="worksheets/sheet1.xml"/>'
        f'<Relationship Id="rId2" Type="{RELS}/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
        "xl/worksheets/sheet1.xml": sheet.getvalue(),
        "xl/sharedStrings.xml": f'<sst xmlns="{MAIN}"><si><t>{text}</t></si></sst>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as package:
        for name, data in parts.items():
            package.writestr(name, data)


GERMAN = ["Gerät", "Größe", "Überdruckventil", "Prüfstand", "Maßeinheit", "Dichtfläche", "Zubehör", "Schlüssel",
          "Rückschlagventil", "Gehäuse", "Kühlmittel", "Flüssigkeit", "Außendurchmesser", "Wärmetauscher"]
JAPANESE = ["装置", "サイズ", "圧力弁", "試験台", "単位", "シール面", "付属品", "キー", "逆止弁", "ハウジング", "冷却剤",
            "液体", "外径", "熱交換器"]
KOREAN = ["장치", "크기", "압력 밸브", "시험대", "단위", "밀봉면", "부속품", "키", "역지 밸브", "하우징", "냉각수", "액체",
          "외경", "열교환기"]
CHINESE = ["装置", "尺寸", "泄压阀", "试验台", "计量单位", "密封面", "附件", "钥匙", "止回阀", "壳体", "冷却液", "液体",
           "外径", "热交换器"]
ENGLISH = ["device", "size", "relief valve", "test bench", "unit", "sealing face", "accessories", "key", "check valve",
           "housing", "coolant", "liquid", "outer diameter", "heat exchanger"]


def terms_csv(path, words, encoding, rows, separator=";"):
    rng = random.Random(7)
    lines = [f"Source{separator}Target"]
    for n in range(rows):
        k = rng.randrange(len(words))
        lines.append(f"{ENGLISH[k]} {n}{separator}{words[k]} {n}")
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode(encoding))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    repeated_xlsx(os.path.join(out, "repeated.xlsx"), 2000, "x" * (1 << 20))
    terms_csv(os.path.join(out, "german-1252.csv"), GERMAN, "cp1252", 20000)
    terms_csv(os.path.join(out, "japanese-sjis.csv"), JAPANESE, "shift_jis", 20000, ",")
    terms_csv(os.path.join(out, "korean-euckr.csv"), KOREAN, "euc_kr", 20000, ",")
    terms_csv(os.path.join(out, "chinese-gb18030.csv"), CHINESE, "gb18030", 20000, ",")
    terms_csv(os.path.join(out, "large-1252.csv"), GERMAN, "cp1252", 900_000)


if __name__ == "__main__":
    main()
