# Runs the test cartridge as fast as the host allows and logs the sound chip's
# registers (and the emulated time) when an effect starts and after every frame call,
# then quits.
# The addresses and the log's path come from the environment.
set renderer none
set throttle off
set mute on
set fx_log [open $::env(FX_LOG) w]

proc fx_record {letter more} {
  if {$::fx_log eq ""} return
  set values {}
  for {set i 0} {$i < 14} {incr i} { lappend values [debug read "PSG regs" $i] }
  puts $::fx_log "$letter $values $more @[machine_info time]"
}

proc fx_quit {last} {
  if {$::fx_log ne ""} {
    if {$last ne ""} { puts $::fx_log $last }
    close $::fx_log
    set ::fx_log ""
  }
  exit
}

# A start with a priority logs it (register A); the start's result is the channel taken.
if {$::env(FX_PRIORITY)} {
  debug set_bp $::env(FX_START) {} { fx_record S [reg A] }
} else {
  debug set_bp $::env(FX_START) {} { fx_record S "" }
}
debug set_bp $::env(FX_STARTED) {} { if {$::fx_log ne ""} { puts $::fx_log "R [reg A]" } }
debug set_bp $::env(FX_FRAME_DONE) {} { fx_record F "" }
debug set_bp $::env(FX_DONE) {} { fx_quit "" }
# In emulated seconds: far more than the effects last.
after time $::env(FX_LIMIT) { fx_quit TIMEOUT }
