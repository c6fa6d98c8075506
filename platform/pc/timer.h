// Time and the speaker. Time is the machine clock in milliseconds: real
// time in the window, a virtual clock in the headless mode, where only
// delay (and the idle rule of the front end) moves it.
#pragma once

namespace pc {

void delay(unsigned ms);
void sound(unsigned hz);
void nosound();

}  // namespace pc
