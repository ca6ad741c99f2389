#!/usr/bin/python3
"""Writes the spreadsheets the spreadsheet tests import, with a writer other than the program
(Debian's python3-openpyxl), into tests/fixtures/. They go with tests/fixtures/
planilha_proposta.txt: lot 1 with items 1 to 6, lot 2 with items 1 to 8, tender Pregao 4/2027
of the body 12345678000195.

planilha_libreoffice.xlsx is saved by LibreOffice Calc when it is installed (it is not a
dependency of the project). Run once; the files are committed, so the tests never need Python
nor LibreOffice:

    /usr/bin/python3 tools/make-spreadsheet-fixtures.py
"""

import datetime
import os
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.cell.cell import TYPE_ERROR

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")

FIXED_TIME = datetime.datetime(2027, 1, 1)


def save(book, name):
    book.properties.created = FIXED_TIME
    book.properties.modified = FIXED_TIME
    path = os.path.join(FIXTURES, name)
    book.save(path)
    # The same bytes on every run: fixed times inside the archive too.
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for filename, data in entries:
            info = zipfile.ZipInfo(filename, date_time=(2027, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, data)


def third_party():
    """A distributor's sheet: another sheet name, a title above the captions, columns in
    another order and extra ones, numbers as text, gaps, and every kind of refusal."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Cotação"
    sheet["A1"] = "Cotação do distribuidor"
    sheet.append([])
    sheet.append(["Observação", "Valor Unitário", "CÓDIGO", "marca", "Lote", "Descrição", "Frete"])
    rows = {
        4: ("ok", 2.5, 1, "Bic", 1, "Caneta", 10),
        5: (None, "1.234,50", "2", "Faber-Castell", "1", "Papel", None),
        7: (None, "R$ 12.000", 3, None, 1, None, None),
        8: (None, None, 4, "Acme", 1, None, None),
        9: (None, True, 5, "Acme", 1, None, None),
        10: (None, 3, 6, "Marca|Ruim", 1, None, None),
        11: (None, -3, 1, "Acme", 2, None, None),
        12: (None, 1.23456, 2, "Acme", 2, None, None),
        13: (None, 1, 3, "A" * 41, 2, None, None),
        14: (None, 1, 4, "Marca 中", 2, None, None),
        15: (None, 1e12, 5, "Acme", 2, None, None),
        16: (None, "abc", 6, "Acme", 2, None, None),
        17: (None, 1, 1, "X", 9, None, None),
        18: (None, 7, 1, "Bic", 1, None, None),
        19: ("linha de observação", None, None, None, None, None, None),
        20: (None, "=1+1", 7, "Acme", 2, None, None),
    }
    for row, values in rows.items():
        for column, value in enumerate(values, start=1):
            if value is not None:
                sheet.cell(row=row, column=column, value=value)
    save(book, "planilha_terceiros.xlsx")


def other_tender():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Itens"
    sheet.append(["Lote", "Código", "Descrição", "Marca", "Valor unitário"])
    sheet.append([1, 1, "Caneta", "Outra", 9])
    tender = book.create_sheet("Licitação")
    for label, value in (("Modalidade", "Pregão"), ("Número", "5"), ("Ano", 2026),
                         ("CNPJ do órgão", "98.765.432/0001-10"),
                         ("Arquivo da proposta", "OUTRA.TXT")):
        tender.append([label, value])
    save(book, "planilha_outra_licitacao.xlsx")


def discount():
    """Discount percentages as a spreadsheet keeps them: 10% is 0,1 in a percentage cell."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Itens"
    sheet.append(["Lote", "Código", "Marca", "% Desc."])
    sheet.append([1, 1, "Bic", 0.1])
    sheet["D2"].number_format = "0.00%"
    sheet.append([1, 2, "Faber", "12,5%"])
    sheet.append([1, 3, "Acme", 12.3456789])
    sheet.append([1, 4, "Acme", 1.123456789])
    sheet.append([1, 5, "Acme", None])
    error = sheet.cell(row=6, column=4, value="#DIV/0!")
    error.data_type = TYPE_ERROR
    save(book, "planilha_desconto.xlsx")


def by_hand():
    """A package as a script writes it by hand: shared strings (one with formatted runs and a
    phonetic guide, one with an escaped "_"), parts under other names found through the
    relationships, cells and rows without references, a formula's saved result."""
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/livro.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/folhas/planilha.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/textos.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/livro.xml"/>'
            '</Relationships>',
        "xl/livro.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Plan1" sheetId="1" r:id="rIdA"/></sheets></workbook>',
        "xl/_rels/livro.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdA" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="folhas/planilha.xml"/>'
            '<Relationship Id="rIdB" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/textos.xml"/>'
            '<Relationship Id="rIdC" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '</Relationships>',
        "xl/textos.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="7" uniqueCount="7">'
            '<si><t>Lote</t></si><si><t>Código</t></si><si><t>Marca</t></si>'
            '<si><t>Valor unitário</t></si>'
            '<si><r><t>Fa</t></r><r><rPr><b/></rPr><t>ber</t></r><rPh sb="0" eb="1"><t>ファ</t></rPh></si>'
            '<si><t>Marca_x005F_x0041_</t></si>'
            '<si><t xml:space="preserve">  Acme  </t></si>'
            '</sst>',
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<numFmts count="1"><numFmt numFmtId="164" formatCode="0.00%"/></numFmts>'
            '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border/></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="10" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
            '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
            '</cellXfs>'
            '</styleSheet>',
        "xl/folhas/planilha.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
            '<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="s"><v>2</v></c><c t="s"><v>3</v></c></row>'
            '<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>1</v></c><c r="C2" t="s"><v>4</v></c>'
            '<c r="D2" t="str"><f>TEXTO(2,5)</f><v>2,5</v></c></row>'
            '<row><c><v>1</v></c><c><v>2</v></c><c t="s"><v>5</v></c><c s="1"><v>3.75</v></c></row>'
            '<row r="5"><c r="A5"><v>1</v></c><c r="B5"><v>3</v></c><c r="C5" t="s"><v>6</v></c>'
            '<c r="D5"><v></v></c><c r="XFD5"><v>99</v></c></row>'
            '</sheetData></worksheet>',
    }
    path = os.path.join(FIXTURES, "planilha_a_mao.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for filename, text in parts.items():
            info = zipfile.ZipInfo(filename, date_time=(2027, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            target.writestr(info, text.encode("utf-8"))


def by_spreadsheet_program():
    """A workbook saved by LibreOffice Calc (shared strings, its own styles), from a text table
    read with Brazilian settings. Skipped when LibreOffice is not installed."""
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: planilha_libreoffice.xlsx left as it is")
        return
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "planilha_libreoffice.csv")
        with open(source, "wb") as out:
            out.write("Código;Lote;Marca;Valor unitário;Observação\n"
                      "1;1;Bic;2,5;entrega em 10 dias\n"
                      "2;1;Faber;1.234,5;\n"
                      "8;2;Ypê;10;\n".encode("utf-8"))
        env = dict(os.environ, HOME=work)
        subprocess.run([soffice, "--headless", "--infilter=CSV:59,34,76,1,,1046",
                        "--convert-to", "xlsx", "--outdir", work, source],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, "planilha_libreoffice.xlsx"), FIXTURES)


def text_tables():
    """The same prices as text tables: ";" in UTF-8 without a byte order mark, tabs in
    Windows-1252, "," with quoted cells."""
    with open(os.path.join(FIXTURES, "planilha_utf8.csv"), "wb") as out:
        out.write("Lote;Código;Marca;Valor unitário\r\n"
                  "1;1;Açúcar União;2,50\r\n"
                  "1;2;\"Marca; com ponto e vírgula\";1.234,5\r\n".encode("utf-8"))
    with open(os.path.join(FIXTURES, "planilha_cp1252.txt"), "wb") as out:
        out.write("Descrição\tLote\tCódigo\tMarca\tValor unitário\r\n"
                  "Caneta\t1\t1\tPão & Cia\t2,5\r\n"
                  "Papel\t1\t2\tCoração\t1.234,5\r\n".encode("cp1252"))
    with open(os.path.join(FIXTURES, "planilha_virgula.csv"), "wb") as out:
        out.write("Lote,Código,Marca,Valor unitário\n"
                  "1,1,\"Marca \"\"X\"\"\",\"2,5\"\n"
                  "1,2,Outra,\"1.234,5\"\n".encode("utf-8"))


if __name__ == "__main__":
    third_party()
    other_tender()
    discount()
    by_hand()
    by_spreadsheet_program()
    text_tables()
