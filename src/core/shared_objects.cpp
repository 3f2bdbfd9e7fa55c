#include "core/shared_objects.h"

namespace murvela {

std::string MODEL_PATH;
BlockingQueue<AudioBlock>& q_vosk = *new BlockingQueue<AudioBlock>();
BlockingQueue<double>& audio_level_queue = *new BlockingQueue<double>();
ManualEvent& vosk_active = *new ManualEvent();
VoskModel* model = nullptr;
VoskRecognizer* recognizer = nullptr;
KeyInjector* keyboard_controller = nullptr;

} // namespace murvela
