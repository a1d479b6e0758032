// ramrom_replay_seam.cpp -- stand-in for the demo-replay flag until replay lands: never replaying.
int get_is_ramrom_flag() { return 0; }
