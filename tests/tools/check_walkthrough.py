#!/usr/bin/env python3
"""Plans and checks what scripts/walkthrough does with the program, from the files it leaves.

  check_walkthrough.py plan INSTALL PRICE.dbf --search TEXT
      Prints shell assignments (values quoted for eval) for the goods the walkthrough picks:
        search_code, search_count   the first goods whose name contains TEXT, and how many do
        category_index, category    a category (not the first) whose first goods is out of stock
        in_stock_first, in_stock_second
                                    the first two goods of that category in stock
      The catalogue shows the rows of the price table in record order; a name or category
      "contains" a text whatever the letter case, with ё read as е, as the program compares.

  check_walkthrough.py order INSTALL PRICE.dbf CODE=QUANTITY...
      The order saved in INSTALL/temp.zak (Windows-1251, CR LF) holds exactly these lines in
      this order, each with the name, unit and price (of the customer's price column) of the
      price list, the sum quantity × price, and the saved total is the sum of the lines.

  check_walkthrough.py mails FOLDER INSTALL PRICE.dbf --line CODE=QUANTITY... --request LINE...
      FOLDER holds exactly two mails: the order (subject ZAKAZ) with these lines in its
      zakaz.html, then the assortment request (subject ZAYAVKA ASSORTIMENTA) whose text has
      each LINE as one of its lines; both from the installation's sender to its order mailbox,
      sent with the demo account, each with zakaz.html attached.

Exits 1 with a message on the first thing that differs.
"""

import argparse
import configparser
import html
import json
import pathlib
import re
import shlex
import sys
from email import policy
from email.parser import BytesParser

import dbfread


class Mismatch(Exception):
    pass


def require(condition, message):
    if not condition:
        raise Mismatch(message)


def folded(text):
    return text.casefold().replace("ё", "е")


def price_rows(path):
    """The rows of the price table in record order, text fields without trailing blanks."""
    rows = []
    for record in dbfread.DBF(str(path), char_decode_errors="replace"):
        rows.append({key.upper(): value.rstrip() if isinstance(value, str) else value
                     for key, value in record.items()})
    return rows


def read_ini(path, encoding):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.read_string(pathlib.Path(path).read_bytes().decode(encoding, errors="replace"))
    return parser


def number(text):
    """A number as the program writes it in the Russian locale: decimal comma, maybe grouped."""
    cleaned = re.sub(r"[\s\u00a0\u202f]", "", text).replace(",", ".")
    try:
        return float(cleaned)
    except ValueError:
        raise Mismatch(f"«{text}» is not a number") from None


def plan(args):
    rows = price_rows(args.price_list)
    column = price_column(args.install)
    needle = folded(args.search)
    matches = [row for row in rows if needle in folded(row["TOVARNAME"])]
    require(matches, f"no goods in {args.price_list} has «{args.search}» in its name")
    categories = list(dict.fromkeys(row["VIDTOVAR"] for row in rows))
    for index, category in enumerate(categories):
        if index == 0:
            continue  # the list starts on the first: choosing it would change nothing
        shown = [row for row in rows if folded(category) in folded(row["VIDTOVAR"])]
        in_stock = [row for row in shown if row["OTDELOST"] > 0 and row[column] > 0]
        if shown and shown[0]["OTDELOST"] <= 0 and len(in_stock) >= 2:
            values = {
                "search_code": matches[0]["TOVARSCOD"],
                "search_count": len(matches),
                "category_index": index,
                "category": category,
                "in_stock_first": in_stock[0]["TOVARSCOD"],
                "in_stock_second": in_stock[1]["TOVARSCOD"],
            }
            for key, value in values.items():
                print(f"{key}={shlex.quote(str(value))}")
            return
    raise Mismatch("no category starts with goods out of stock and has two priced goods in stock")


def customer(install):
    profile = read_ini(pathlib.Path(install) / "key.sir", "cp1251")
    return profile["Options"]


def price_column(install):
    return customer(install).get("Col", "Price01").upper()


def expected_lines(install, price_list, specs):
    column = price_column(install)
    by_code = {row["TOVARSCOD"]: row for row in price_rows(price_list)}
    lines = []
    for spec in specs:
        code, _, quantity = spec.partition("=")
        require(code in by_code, f"goods {code} is not in {price_list}")
        row = by_code[code]
        lines.append({"code": code, "name": row["TOVARNAME"], "unit": row["TOVAREDINI"],
                      "quantity": int(quantity), "price": float(row[column])})
    return lines


def read_saved_order(path):
    """temp.zak: the column count, the row count, then the cells column by column."""
    raw = pathlib.Path(path).read_bytes()
    require(b"\n" not in raw.replace(b"\r\n", b""), f"{path} has a line not ended by CR LF")
    lines = raw.decode("cp1251").split("\r\n")
    columns, rows = int(lines[0]), int(lines[1])
    cells = lines[2:2 + columns * rows]
    require(len(cells) == columns * rows, f"{path} ends before its {columns} × {rows} cells")
    return [[cells[column * rows + row] for column in range(columns)] for row in range(rows)]


def order(args):
    install = pathlib.Path(args.install)
    wanted = expected_lines(install, args.price_list, args.lines)
    grid = read_saved_order(install / "temp.zak")
    require(grid[0][:6] == ["Штрих-Код", "Наименование", "Ед", "Кол-во", "Цена", "Сумма"],
            f"temp.zak starts with the titles {grid[0]}")
    saved = grid[1:]
    require(len(saved) == len(wanted),
            f"temp.zak holds {len(saved)} lines, expected {len(wanted)}: "
            f"{[row[0] + ' × ' + row[3] for row in saved]}")
    total = 0.0
    for number_, (row, line) in enumerate(zip(saved, wanted), start=1):
        where = f"temp.zak line {number_}"
        require(row[0] == line["code"], f"{where}: goods {row[0]}, expected {line['code']}")
        require(row[1] == line["name"], f"{where}: name «{row[1]}», expected «{line['name']}»")
        require(row[2] == line["unit"], f"{where}: unit «{row[2]}», expected «{line['unit']}»")
        require(int(row[3]) == line["quantity"],
                f"{where}: quantity {row[3]}, expected {line['quantity']}")
        require(abs(number(row[4]) - line["price"]) < 0.005,
                f"{where}: price {row[4]}, expected {line['price']}")
        line_sum = round(line["quantity"] * line["price"], 2)
        require(abs(number(row[5]) - line_sum) < 0.005,
                f"{where}: sum {row[5]}, expected {line_sum}")
        total += line_sum
    saved_total = read_ini(install / "key.sir", "cp1251").get("Works", "SumCol", fallback="")
    require(abs(number(saved_total) - total) < 0.005,
            f"the saved total is {saved_total}, expected {total:.2f}")
    print(f"temp.zak: {len(saved)} lines as expected, total {saved_total}")


def read_mail(path):
    message = BytesParser(policy=policy.default).parsebytes(pathlib.Path(path).read_bytes())
    envelope = json.loads(pathlib.Path(path).with_suffix(".json").read_text(encoding="utf-8"))
    body = message.get_body(("plain",))
    require(body is not None, f"{path} has no text part")
    attachments = [part for part in message.iter_attachments()]
    require([part.get_filename() for part in attachments] == ["zakaz.html"],
            f"{path} has the attachments {[part.get_filename() for part in attachments]}")
    document = html.unescape(attachments[0].get_payload(decode=True).decode("cp1251"))
    return message, envelope, body.get_content(), document


def check_envelope(path, message, envelope, settings):
    sender = settings.get("SenderMailbox", "")
    mailbox = settings.get("OrderMailbox", "")
    require(message["From"] == sender, f"{path}: From {message['From']}, expected {sender}")
    require(message["To"] == mailbox, f"{path}: To {message['To']}, expected {mailbox}")
    require(envelope["rcpt_tos"] == [mailbox], f"{path}: sent to {envelope['rcpt_tos']}")
    require(envelope["authenticated"] == "demo",
            f"{path}: sent without the demo account ({envelope['authenticated']})")


def mails(args):
    folder = pathlib.Path(args.folder)
    install = pathlib.Path(args.install)
    found = sorted(folder.glob("*.eml"))
    require(len(found) == 2, f"{folder} holds {len(found)} mails, expected 2: "
                             f"{[path.name for path in found]}")
    settings = read_ini(install / "kvaltor.ini", "utf-8")["Installation"]
    profile = customer(install)
    org = profile.get("Org", "")

    order_path, request_path = found
    message, envelope, text, document = read_mail(order_path)
    check_envelope(order_path, message, envelope, settings)
    require(message["Subject"] == "ZAKAZ", f"{order_path}: subject «{message['Subject']}»")
    require(message["Reply-To"] == profile.get("email", ""),
            f"{order_path}: Reply-To {message['Reply-To']}")
    require(text.strip() == "ЗАКАЗ ОТ " + org, f"{order_path}: text «{text.strip()}»")
    require(org in document,
            f"{order_path}: zakaz.html does not name the customer")
    for line in expected_lines(install, args.price_list, args.lines):
        for value in (line["code"], line["name"], str(line["quantity"])):
            require(f">{value}<" in document, f"{order_path}: zakaz.html lacks «{value}»")

    message, envelope, text, _ = read_mail(request_path)
    check_envelope(request_path, message, envelope, settings)
    require(message["Subject"] == "ZAYAVKA ASSORTIMENTA",
            f"{request_path}: subject «{message['Subject']}»")
    lines = [line.rstrip("\r") for line in text.split("\n")]
    heading = f"ЗАЯВКА ОТ {org} | {profile.get('Region', '')}"
    for wanted in [heading, f"Организация: {org}"] + args.request:
        require(wanted in lines, f"{request_path}: the text has no line «{wanted}»:\n{text}")
    print(f"{folder}: the order and the request as expected")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    planning = commands.add_parser("plan")
    planning.add_argument("install")
    planning.add_argument("price_list")
    planning.add_argument("--search", required=True)
    planning.set_defaults(run=plan)
    ordering = commands.add_parser("order")
    ordering.add_argument("install")
    ordering.add_argument("price_list")
    ordering.add_argument("lines", nargs="+")
    ordering.set_defaults(run=order)
    mailing = commands.add_parser("mails")
    mailing.add_argument("folder")
    mailing.add_argument("install")
    mailing.add_argument("price_list")
    mailing.add_argument("--line", dest="lines", action="append", required=True)
    mailing.add_argument("--request", action="append", default=[])
    mailing.set_defaults(run=mails)
    args = parser.parse_args()
    try:
        args.run(args)
    except (Mismatch, OSError, KeyError, ValueError, configparser.Error) as problem:
        print(f"check_walkthrough: {problem}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
