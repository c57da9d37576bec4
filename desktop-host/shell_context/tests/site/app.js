import { greet } from "./lib/util.mjs";
greet("Привет");
