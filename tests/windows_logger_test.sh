#!/usr/bin/env bash
# The Windows logging command under Wine: it finds the simulated thermometer
# on COM1 by itself, appends its readings to a CSV file and publishes them to
# a mosquitto broker running here on 127.0.0.1. Then a device name and a file
# in a folder with Polish letters, which Wine's code page does not hold. Then
# an alarm of its settings file, mailed to an SMTP server running here.
#   windows_logger_test.sh SIM LOGGER_EXE
set -euo pipefail
sim=$1 exe=$2
shift 2
set -- --unsolicited 300
source "$(dirname "$0")/wine_com1.sh"
export LC_ALL=C.UTF-8 # file names with Polish letters reach Wine as they are
broker_pid= sub_pid= smtp_pid=
trap '[ -n "$sub_pid" ] && kill $sub_pid 2>/dev/null; [ -n "$broker_pid" ] && kill $broker_pid 2>/dev/null; [ -n "$smtp_pid" ] && kill $smtp_pid 2>/dev/null; cleanup' EXIT
fail() {
    echo "FAIL: $*"
    echo "== the logger said"; cat "$work/err.txt" 2>/dev/null || true
    exit 1
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$work/broker.conf"
/usr/sbin/mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
broker_pid=$!
for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.05
done
mosquitto_sub -p "$port" -t 'lab/#' -v -q 1 >"$work/sub.txt" &
sub_pid=$!
sleep 0.5

csv="Z:${work//\//\\}\\pomiary.csv"
status=0
"$wine" "$exe" --plik "$csv" --mqtt "mqtt://127.0.0.1:$port/lab" --czas 6 >"$work/out.txt" \
    2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status"
sleep 0.5
grep -q 'termometr na porcie COM1' "$work/err.txt" || fail "COM1 not found by the search"
[ "$(head -1 "$work/pomiary.csv" | tr -d '\r')" = \
  "numer,czas,czujnik1,czujnik2,czujnik3,czujnik4,czujnik5,czujnik6,czujnik7,czujnik8,odebrano,strefa" ] ||
    fail "no CSV header"
# Each row's time of receipt has its zone's offset beside it.
sed -n 2p "$work/pomiary.csv" | tr -d '\r' | cut -d, -f12 | grep -qE '^[+-][0-9]{2}:[0-9]{2}$' ||
    fail "no zone in the first row: $(sed -n 2p "$work/pomiary.csv")"
rows=$(($(wc -l <"$work/pomiary.csv") - 1))
printed=$(grep -c 'N:' "$work/out.txt" || true)
published=$(grep -c '^lab/COM1/pomiar {"n": ' "$work/sub.txt" || true)
[ "$rows" -ge 5 ] || fail "only $rows rows in the file"
[ "$printed" -eq "$rows" ] || fail "$printed printed, $rows in the file"
[ "$published" -eq "$rows" ] || fail "$published published, $rows in the file"
grep -q '^lab/COM1/stan online' "$work/sub.txt" || fail "no online state"
grep -q '^lab/COM1/stan offline' "$work/sub.txt" || fail "no offline state at the end"
# The first published reading is the file's first row.
first=$(sed -n 2p "$work/pomiary.csv" | cut -d, -f1 | sed 's/^0*//')
grep -m1 '^lab/COM1/pomiar' "$work/sub.txt" | grep -q "{\"n\": $first," || fail "first reading differs"
echo "windows logger: found COM1, $rows readings in the file and at the broker"

# The audit trail beside the file, and the check of both files' chains by
# the Windows report command.
trail="$work/pomiary-dziennik.csv"
[ -f "$trail" ] || fail "no audit trail beside the file"
for event in 'start programu' 'termometr znaleziony' 'nagranie otwarte' 'koniec programu'; do
    [ "$(grep -c ",$event," "$trail")" -eq 1 ] || fail "not one \"$event\" line: $(cat "$trail")"
done
checked=0
"$wine" "$(dirname "$exe")/dazod8o-raport.exe" --sprawdz "$csv" "Z:${work//\//\\}\\pomiary-dziennik.csv" \
    >"$work/check.txt" 2>&1 || checked=$?
[ "$checked" -eq 0 ] || fail "--sprawdz: exit code $checked: $(cat "$work/check.txt")"
[ "$(grep -c ': nienaruszony' "$work/check.txt")" -eq 2 ] || fail "--sprawdz: $(cat "$work/check.txt")"
echo "windows logger: audit trail written, both chains whole"

# Polish letters in the arguments: the file appears under its own name, the
# device's name in the logger's messages and in the topics, and the settings
# file (which alone ends the run) is read.
mkdir "$work/Pomiary Łódź"
folder="Z:${work//\//\\}\\Pomiary Łódź"
printf '[Rejestrator]\nczas=3\n' >"$work/Pomiary Łódź/ustawienia łódzkie.ini"
status=0
timeout 60 "$wine" "$exe" --plik "$folder\\chłodnia źródło.csv" --nazwa "chłodnia żółta" \
    --mqtt "mqtt://127.0.0.1:$port/lab" --ustawienia "$folder\\ustawienia łódzkie.ini" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "Polish arguments: exit code $status"
sleep 0.5
file="$work/Pomiary Łódź/chłodnia źródło.csv"
[ -f "$file" ] || { ls "$work/Pomiary Łódź"; fail "no \"chłodnia źródło.csv\""; }
rows=$(($(wc -l <"$file") - 1))
[ "$rows" -ge 1 ] || fail "no rows in \"chłodnia źródło.csv\""
grep -qF "chłodnia źródło.csv" "$work/err.txt" || fail "the file's name not said"
grep -qF "jako lab/chłodnia żółta/pomiar" "$work/err.txt" || fail "the device's name not said"
published=$(grep -c '^lab/chłodnia żółta/pomiar {"n": ' "$work/sub.txt" || true)
[ "$published" -eq "$rows" ] || fail "$published published as \"chłodnia żółta\", $rows in the file"
echo "windows logger: Polish file and device names, $rows readings"

# An alarm of the settings file's [Alarmy], mailed as [Powiadomienia] say.
mkdir "$work/mails"
cat >"$work/keep.py" <<'PY'
import os, sys
class Keep:
    async def handle_DATA(self, server, session, envelope):
        folder = os.environ['MAILS']
        with open(os.path.join(folder, '%03d.eml' % len(os.listdir(folder))), 'wb') as f:
            f.write(envelope.original_content)
        return '250 OK'
PY
smtp_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
(cd "$work" && MAILS="$work/mails" PYTHONPATH="$work" exec /usr/bin/python3 -m aiosmtpd -n \
    -l "127.0.0.1:$smtp_port" -c keep.Keep) >"$work/smtp.log" 2>&1 &
smtp_pid=$!
for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$smtp_port") 2>/dev/null && break
    sleep 0.05
done
printf '[Rejestrator]\nczas=4\nnazwa=chłodnia\n[Czujniki]\nT1=zamrażarka\n[Alarmy]\nT1_max=8.0\n[Powiadomienia]\nsmtp=smtp://127.0.0.1:%s\nemail_od=chlodnia@apteka.pl\nemail_do=jan@apteka.pl\n' \
    "$smtp_port" >"$work/alarmy.ini"
status=0
timeout 60 "$wine" "$exe" --plik "$csv" --ustawienia "Z:${work//\//\\}\\alarmy.ini" -q \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 0 ] || fail "alarms: exit code $status"
[ "$(ls "$work/mails" | wc -l)" -ge 1 ] || fail "no e-mail at the server"
subject=$(/usr/bin/python3 -c 'import email, sys
from email.header import decode_header, make_header
m = email.message_from_binary_file(open(sys.argv[1], "rb"))
print(str(make_header(decode_header(m["Subject"]))))' "$work/mails/000.eml")
case "$subject" in
"Alarm: zamrażarka (T1) "*" °C, górna granica 8,0 °C") ;;
*) fail "the e-mail's subject: $subject" ;;
esac
echo "windows logger: the alarm mailed: $subject"
