#!/usr/bin/python3
"""Writes the seed inputs of the fuzz targets that are made rather than copied: price tables
by Debian's python3-dbf (a dBASE writer we did not write), INI files and saved orders as the
program and the distributor write them. The price-table fixtures of the tests are copied.

Run with the system interpreter, which python3-dbf belongs to:
    /usr/bin/python3 fuzz/make_corpus.py
"""
import datetime
import os
import shutil
import sys
import tempfile

import dbf

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, 'corpus')
FIXTURES = os.path.join(HERE, '..', 'tests', 'fixtures', 'dbf')


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as file:
        file.write(data)


def cp1251(text):
    return text.replace('\n', '\r\n').encode('cp1251')


def table_bytes(fields, rows, dbf_type='db3', codepage='cp1251', deleted=()):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'seed.dbf')
        table = dbf.Table(path, fields, codepage=codepage, dbf_type=dbf_type)
        table.open(mode=dbf.READ_WRITE)
        for index, row in enumerate(rows):
            table.append(row)
            if index in deleted:
                dbf.delete(table[-1])
        table.close()
        with open(path, 'rb') as file:
            data = bytearray(file.read())
    data[1:4] = bytes([124, 3, 15])  # the same bytes whenever the seeds are written again
    return bytes(data)


def dbf_seeds():
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith('.dbf'):
            shutil.copy(os.path.join(FIXTURES, name), os.path.join(CORPUS, 'fuzz_dbf', name))
    day = datetime.date(2024, 2, 29)
    put('fuzz_dbf', 'names_cp1251.dbf', table_bytes(
        'TovarName C(12); VidTovar C(6); OtdelOst N(6,2)',
        [('Ёлка', 'Дом', 1.5), ('мыло', 'Дом', 0), ('Ёж', 'Сад', -2), (None, None, None)],
        deleted=(1,)))
    put('fuzz_dbf', 'names_cp866.dbf', table_bytes(
        'TovarName C(8); OtdelOst N(4,0)', [('Лампа', 3), ('ёлка', None)], codepage='cp866'))
    put('fuzz_dbf', 'types_db3.dbf', table_bytes(
        'Flag L; Day D; Sum N(8,3); Note C(4)',
        [(True, day, 1.25, 'ab'), (False, None, None, None)]))
    put('fuzz_dbf', 'types_vfp.dbf', table_bytes(
        'Flag L; Ratio F(6,2); Day D; Note C(3)', [(None, -0.5, day, 'x')], dbf_type='vfp'))
    put('fuzz_dbf', 'empty.dbf', table_bytes('TovarName C(5)', []))


PROFILE = '''; Профиль клиента, не редактировать
[Options]
  Org =  "ООО «Ромашка»"  
Col=12
\tRegion\t=\tСевер
; флаг таблицы
Flag = 1
email=zakaz@romashka.ru

[Works]
SumCol=301,5
'''

SETTINGS = '''[OptionsWork]
minusdate=30
[OptionsConnect]
Proxy=proxy.example:3128
PassH=secret
[options]
org='A'
'''

STAMP = '''[Options]
date=15.03.2024
time=12:30
'''

INSTALLATION = '''[Installation]
WebSite=https://www.example.ru
UpdateServer=127.0.0.1:8080
SmtpServer=[::1]:2525
SmtpUser=zakaz
SmtpPassword=пароль
SmtpRequireTls=1
OrderMailbox=zakaz@example.ru
'''


def config_seeds():
    # The first byte picks the key that the target writes into the file.
    for index, (name, text) in enumerate([('profile', PROFILE), ('settings', SETTINGS),
                                          ('stamp', STAMP), ('installation', INSTALLATION)]):
        put('fuzz_config', name + '.ini', bytes([index * 3]) + cp1251(text))
    put('fuzz_config', 'lf_only.ini', b'\x04[Works]\nSumCol=1\n[Options]\nOrg=A')
    put('fuzz_config', 'duplicates.ini', b'\x00[Options]\r\nOrg=A\r\norg=B\r\n[options]\r\nOrg=C\r')
    put('fuzz_config', 'empty.ini', b'\x05')


def order_seeds():
    one_line = ['6', '2', 'Штрих-Код', '2612', 'Наименование', 'Бумага А4', 'Ед', 'пач',
                'Кол-во', '2', 'Цена', '150,5', 'Сумма', '301']
    put('fuzz_saved_order', 'one_line.zak', cp1251('\n'.join(one_line) + '\n'))
    put('fuzz_saved_order', 'empty_order.zak', cp1251('6\n1\nШтрих-Код\nНаименование\nЕд\n'
                                                      'Кол-во\nЦена\nСумма\n'))
    put('fuzz_saved_order', 'short.zak', b'6\r\n3\r\nA\r\n')
    put('fuzz_saved_order', 'counts_with_blanks.zak', b'  2 x\r\n\r\n 1\nA\r\r\nB')


def main():
    os.makedirs(os.path.join(CORPUS, 'fuzz_dbf'), exist_ok=True)
    dbf_seeds()
    config_seeds()
    order_seeds()


if __name__ == '__main__':
    sys.exit(main())
