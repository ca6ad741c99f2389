# Keys and typing for a program driven under Xvfb with xdotool; sourced by the end-to-end
# test and by the Windows supplier's day. They go to the focused window, as on a keyboard.
key() {
    xdotool key --delay 80 "$@"
    sleep 0.15
}

typetext() {
    xdotool type --delay 30 -- "$1"
    sleep 0.15
}
