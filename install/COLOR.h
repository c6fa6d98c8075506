// The program's 16-colour palette.
#pragma once

void SetPal();
