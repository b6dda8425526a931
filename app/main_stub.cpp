// Defines an empty function: it takes nothing, returns nothing and has no effect.
void kvxUiStub() {}
