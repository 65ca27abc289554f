#!/bin/sh
# Fails when engine, family or simulator sources (outside the protocol folders) define their own
# vendor-request numbers or status bits, or pass a bare number where a request goes. A pattern
# check: it sees definitions and call arguments written in the usual forms, not numbers computed
# or passed through variables. Tests are not checked: they pin the literal values on purpose.
set -u
root=${1:-$(dirname "$0")/../../..}
cd "$root" || exit 2

sources() {
    find engine engines sim -name '*.cpp' -o -name '*.h' | grep -v -e '^engines/[^/]*/protocol/' -e '^engine/protocol/'
}

found=0
# report WHAT HITS: the lines found under a rule.
report() {
    if [ -n "$2" ]; then
        echo "$1:"
        echo "$2" | sed 's/^/  /'
        found=1
    fi
}
# check WHAT PATTERN: the source lines that match an extended regular expression.
check() {
    report "$1" "$(sources | xargs grep -nE "$2" /dev/null)"
}

# Request numbers.
check "a request enum of its own" 'enum[[:space:]]+(class[[:space:]]+)?[A-Za-z]*Request\b'
check "a request constant of its own" 'constexpr[[:space:]]+(BYTE|uint8_t|uint16_t|uint32_t|int)[[:space:]]+k[A-Za-z]*(Request|Command)[[:space:]]*=[[:space:]]*[0-9]'
check "a bare request number to a command wrapper" \
    '((VendorRequest|VendorCommand)\([^,]*|(RequestBulkRead|RequestBulkWrite|SendBlockCommand)\(|BuildSetupPacket\([^,]*,[^,]*)[[:space:]]*,?[[:space:]]*[0-9]+[[:space:]]*,'
check "a setup packet with a bare request number" '\{[[:space:]]*(kUsbVendorIn|kUsbVendorOut|0x40|0xC0)[[:space:]]*,[[:space:]]*[0-9]+[[:space:]]*,'
check "a request table row with a bare number" '\{[[:space:]]*[0-9]+[[:space:]]*,[[:space:]]*(true|false)[[:space:]]*,[[:space:]]*[A-Z][A-Za-z]*[[:space:]]*\}'
check "a request number compared or offset" 'bRequest[[:space:]]*([-+<>]|[=!<>]=)[[:space:]]*[0-9]'
# A switch on the request: its numbered cases, up to its default or the end of the function.
report "a bare request number as a case" "$(sources | xargs awk '
    FNR == 1 { inside = 0 }
    /switch[[:space:]]*\(.*bRequest[[:space:]]*\)/ { inside = 1; next }
    inside && /^[[:space:]]*case[[:space:]]+[0-9]+[[:space:]]*:/ { print FILENAME ":" FNR ":" $0 }
    inside && (/^[[:space:]]*default[[:space:]]*:/ || /^}/) { inside = 0 }')"
# Status bits.
check "a status bit of its own" '(constexpr|const)[[:space:]]+uint32_t[[:space:]]+k(Status[A-Za-z]*|[A-Za-z]*Bit|Photo[A-Za-z]*)[[:space:]]*=[[:space:]]*(0x|1u?[[:space:]]*<<|Bit\()'
check "a mask of its own for a status bit" 'uint32_t[[:space:]]+k[A-Za-z]+[[:space:]]*=[[:space:]]*(1u|0x[0-9A-Fa-f]+u)[[:space:]]*<<[[:space:]]*[0-9]'
check "a status bit by its number" '\bBit\([a-z][A-Za-z_]*,[[:space:]]*[0-9]+\)'
check "a status word tested against a bare mask" '[sS]tatus[A-Za-z_]*(\(\))?[[:space:]]*&[[:space:]]*(0x[0-9A-Fa-f]+|\(?1u?[[:space:]]*<<)'

if [ $found -ne 0 ]; then
    echo "Protocol numbers belong in engines/<family>/protocol/."
    exit 1
fi
exit 0
