/*
 * Runs the application object and hands its status to the system.
 */
#include "app/vellumapp/application.h"

int main(int argc, char** argv) {
  vellumapp::CMyVellumAppApp app;
  return app.InitInstance(argc, argv);
}
