// audio_seam.cpp -- stand-in for the audio output until the audio library lands: no device opened.
void portAudioInit() {}
