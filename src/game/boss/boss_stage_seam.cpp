// boss_stage_seam.cpp -- stand-in for the stage request of the main loop until it lands.
void bossSetLoadedStage(int) {}
