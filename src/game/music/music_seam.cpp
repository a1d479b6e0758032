// music_seam.cpp -- stand-in for the music player until the audio library lands.
void musicSeqPlayerInit() {}
